# bash completion for zolcfg. The words come from zolcfg itself (zolcfg --complete
# WORD...: the options, the setting names after a verb, the values after NAME=), so
# they follow the program; this only hands them to bash.

_zolcfg() {
    local i w
    local -a words=()
    # bash splits NAME=VALUE and --file=PATH at "=" (COMP_WORDBREAKS); zolcfg reads
    # them whole, so the pieces are joined again.
    for ((i = 1; i <= COMP_CWORD; i++)); do
        w=${COMP_WORDS[i]}
        if ((${#words[@]})) && [[ $w == = || ${COMP_WORDS[i - 1]} == = ]]; then
            words[-1]+=$w
        else
            words+=("$w")
        fi
    done
    ((${#words[@]})) || words=("")
    local cur=${words[-1]}
    # What readline replaces: the part after the last "=" that bash split at.
    local typed=${COMP_WORDS[COMP_CWORD]}
    [[ $typed == = ]] && typed=
    local -a found
    mapfile -t found < <("${COMP_WORDS[0]}" --complete "${words[@]}" 2>/dev/null)
    COMPREPLY=()
    if [[ ${found[0]-} == :files ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t COMPREPLY < <(compgen -f -- "$typed")
        return 0
    fi
    local strip=${cur%"$typed"}
    local c
    for c in "${found[@]}"; do
        COMPREPLY+=("${c#"$strip"}")
        # A name waiting for its value, a shift key for its key: no blank after it.
        [[ $c == *[=+] ]] && compopt -o nospace 2>/dev/null
    done
    return 0
}
complete -F _zolcfg zolcfg
