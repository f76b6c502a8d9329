# powershell completion for {{PROG}}
#
# Every candidate comes from "{{PROG}} {{REQUEST}} WORD...": the words typed
# after the program name, the last one being completed. It prints "values" or
# "dirs" on its first line, then one candidate per line, each optionally
# followed by a tab and a description.

Register-ArgumentCompleter -Native -CommandName '{{PROG}}' -ScriptBlock {
    param($WordToComplete, $CommandAst, $CursorPosition)

    # Before PowerShell 7.3 an empty argument does not reach a native program.
    $empty = '""'
    if ($PSVersionTable.PSVersion -ge [version]'7.3' -and $PSNativeCommandArgumentPassing -ne 'Legacy') {
        $empty = ''
    }
    $elements = @($CommandAst.CommandElements | Where-Object { $_.Extent.StartOffset -lt $CursorPosition })
    $program = $elements[0].Extent.Text
    $words = @($elements | Select-Object -Skip 1 | ForEach-Object {
        if ($_ -is [System.Management.Automation.Language.StringConstantExpressionAst]) { $_.Value } else { $_.Extent.Text }
    })
    if ($WordToComplete -eq '') { $words += $empty }

    $out = @(& $program {{REQUEST}} @words 2>$null)
    if ($LASTEXITCODE -ne 0 -or $out.Count -eq 0) { return }

    if ($out[0] -eq 'dirs') {
        # "-p DIR" or "--packages-dir=DIR": complete the directory part.
        $value = $WordToComplete -replace '^-[^=]*=', ''
        $prefix = $WordToComplete.Substring(0, $WordToComplete.Length - $value.Length)
        [System.Management.Automation.CompletionCompleters]::CompleteFilename($value) |
            Where-Object { $_.ResultType -eq 'ProviderContainer' } |
            ForEach-Object {
                [System.Management.Automation.CompletionResult]::new(
                    $prefix + $_.CompletionText, $_.ListItemText, 'ProviderContainer', $_.ToolTip)
            }
        return
    }

    $out | Select-Object -Skip 1 | Where-Object { $_ -ne '' } | ForEach-Object {
        $value, $description = $_ -split "`t", 2
        if (-not $description) { $description = $value }
        $text = $value
        if ($value -match '[\s''"`$(){};,&|@#<>]') { $text = "'" + ($value -replace "'", "''") + "'" }
        [System.Management.Automation.CompletionResult]::new($text, $value, 'ParameterValue', $description)
    }
}
