# fish completion for {{PROG}}
#
# Every candidate comes from "{{PROG}} {{REQUEST}} WORD...": the words typed
# after the program name, the last one being completed. It prints "values" or
# "dirs" on its first line, then one candidate per line, each optionally
# followed by a tab and a description.

function __{{PROG}}_complete
    set -l words (commandline -opc)
    set -l typed (commandline -ct | string unescape)
    set -l out ($words[1] {{REQUEST}} $words[2..-1] "$typed" 2>/dev/null)
    or return
    if test "$out[1]" = dirs
        # "-p DIR" or "--packages-dir=DIR": complete the directory part.
        set -l value (string replace -r -- '^-[^=]*=' '' "$typed")
        set -l prefix (string sub -l (math (string length -- "$typed") - (string length -- "$value")) -- "$typed")
        for dir in (__fish_complete_directories "$value")
            printf '%s%s\n' "$prefix" "$dir"
        end
        return
    end
    printf '%s\n' $out[2..-1]
end

complete -c {{PROG}} -f -a '(__{{PROG}}_complete)'
