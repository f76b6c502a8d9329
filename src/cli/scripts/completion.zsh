#compdef {{PROG}}
# zsh completion for {{PROG}}
#
# Every candidate comes from "{{PROG}} {{REQUEST}} WORD...": the words typed
# after the program name, the last one being completed. It prints "values" or
# "dirs" on its first line, then one candidate per line, each optionally
# followed by a tab and a description.

_{{PROG}}() {
  local program=${(Q)words[1]} out line value
  local -a args lines candidates
  program=${program/#\~\//$HOME/}
  args=("${(@Q)words[2,CURRENT-1]}" "${(Q)PREFIX}")
  out=$("$program" {{REQUEST}} "${args[@]}" 2>/dev/null) || return 1
  lines=("${(@f)out}")
  if [[ ${lines[1]} == dirs ]]; then
    [[ $PREFIX == -*=* ]] && compset -P '*='
    _path_files -/
    return
  fi
  for line in "${(@)lines[2,-1]}"; do
    [[ -z $line ]] && continue
    value=${line%%$'\t'*}
    value=${value//:/\\:}
    if [[ $line == *$'\t'* ]]; then
      candidates+=("$value:${line#*$'\t'}")
    else
      candidates+=("$value")
    fi
  done
  (( ${#candidates} )) || return 1
  _describe -t values '{{PROG}} argument' candidates
}

if [[ ${funcstack[1]} == _{{PROG}} ]]; then
  _{{PROG}} "$@"
else
  compdef _{{PROG}} {{PROG}}
fi
