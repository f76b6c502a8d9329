# bash completion for {{PROG}}                            -*- shell-script -*-
#
# Every candidate comes from "{{PROG}} {{REQUEST}} WORD...": the words typed
# after the program name, the last one being completed. It prints "values" or
# "dirs" on its first line, then one candidate per line, each optionally
# followed by a tab and a description.

# Removes shell quoting from a typed word without evaluating it; sets REPLY.
__{{PROG}}_dequote() {
    local word=$1 quote= char i
    REPLY=
    for (( i = 0; i < ${#word}; i++ )); do
        char=${word:i:1}
        if [[ $quote == "'" ]]; then
            if [[ $char == "'" ]]; then quote=; else REPLY+=$char; fi
        elif [[ $char == '\' ]]; then
            (( i++ ))
            REPLY+=${word:i:1}
        elif [[ $quote == '"' ]]; then
            if [[ $char == '"' ]]; then quote=; else REPLY+=$char; fi
        elif [[ $char == "'" || $char == '"' ]]; then
            quote=$char
        else
            REPLY+=$char
        fi
    done
}

# Without bash-completion: readline splits "--os=ky" into "--os", "=" and
# "ky"; glue the pieces that touch in the line back into one word.
__{{PROG}}_words() {
    local line=${COMP_LINE:0:COMP_POINT} pos=0 i gap rest
    words=()
    for (( i = 0; i <= COMP_CWORD && i < ${#COMP_WORDS[@]}; i++ )); do
        rest=${line:pos}
        gap=${rest%%[![:space:]]*}
        if (( i > 0 && ${#gap} == 0 )); then
            words[${#words[@]}-1]+=${COMP_WORDS[i]}
        else
            words+=("${COMP_WORDS[i]}")
        fi
        pos=$(( pos + ${#gap} + ${#COMP_WORDS[i]} ))
    done
    cword=$(( ${#words[@]} - 1 ))
    cur=${words[cword]}
}

# Directory names for an option value ("-p DIR" or "--packages-dir=DIR").
__{{PROG}}_dirs() {
    [[ $cur == -*=* ]] && cur=${cur#*=}
    if declare -F _filedir >/dev/null 2>&1; then
        _filedir -d
    else
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    fi
}

# Offers the candidate lines, quoted for the command line. With more than one
# candidate each is shown with its description: "value  (description)".
__{{PROG}}_values() {
    local -a values=() descriptions=()
    local line value prefix= breaks=${COMP_WORDBREAKS//[^=:]/} width=0 i
    for line in "$@"; do
        [[ -z $line ]] && continue
        values+=("${line%%$'\t'*}")
        if [[ $line == *$'\t'* ]]; then descriptions+=("${line#*$'\t'}"); else descriptions+=(""); fi
    done
    # Readline replaces only the text after the last "=" or ":" that breaks words.
    if [[ -n $breaks && $cur == *["$breaks"]* ]]; then
        prefix=${cur%"${cur##*["$breaks"]}"}
    fi
    for (( i = 0; i < ${#values[@]}; i++ )); do
        value=${values[i]#"$prefix"}
        [[ $cur != [\'\"]* ]] && printf -v value '%q' "$value"
        values[i]=$value
        (( ${#value} > width )) && width=${#value}
    done
    for (( i = 0; i < ${#values[@]}; i++ )); do
        value=${values[i]}
        if (( ${#values[@]} > 1 )) && [[ -n ${descriptions[i]} ]]; then
            printf -v value '%-*s  (%s)' "$width" "$value" "${descriptions[i]}"
            if [[ -n ${COLUMNS-} ]] && (( ${#value} > COLUMNS - 2 )); then
                value="${value:0:COLUMNS-6}...)"
            fi
        fi
        COMPREPLY+=("$value")
    done
}

_{{PROG}}() {
    local cur prev words cword split
    COMPREPLY=()
    if declare -F _init_completion >/dev/null 2>&1; then
        _init_completion -n =: || return
    else
        __{{PROG}}_words
    fi
    local program args=() out i
    local -a lines
    __{{PROG}}_dequote "${words[0]}"
    program=${REPLY/#\~\//$HOME/}
    for (( i = 1; i <= cword; i++ )); do
        __{{PROG}}_dequote "${words[i]}"
        args+=("$REPLY")
    done
    out=$("$program" {{REQUEST}} "${args[@]}" 2>/dev/null) || return 0
    mapfile -t lines <<<"$out"
    if [[ ${lines[0]} == dirs ]]; then
        __{{PROG}}_dirs
    else
        __{{PROG}}_values "${lines[@]:1}"
    fi
    return 0
}

complete -F _{{PROG}} {{PROG}}
