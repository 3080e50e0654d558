# bash completion for a5k-delvane-cli: commands, options, files, and node paths read from the
# medium itself (the tool's complete-path command lists what a half-typed path may go on to).

_a5k_delvane_cli() {
    local cur prev words cword
    _init_completion -n =: || return

    local commands="outline ls info export export-all save play drives make-disk make-floppy"
    local command="" i
    local -a args=()
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            --model) ((i++)) ;;
            -*) ;;
            *) if [[ -z $command ]]; then command=${words[i]}; else args+=("${words[i]}"); fi ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version" -- "$cur"))
        return
    fi
    if [[ $prev == --model ]]; then
        COMPREPLY=($(compgen -W "A3000 A4000 A5000" -- "$cur"))
        return
    fi
    if [[ $cur == -* ]]; then
        local options="--help"
        case $command in
            outline) options+=" --detailed" ;;
            ls) options+=" --json" ;;
            info) options+=" --model --json" ;;
            drives) options+=" --json" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The arguments: MEDIA first, then PATH for the commands that take one, then an output.
    local taken=${#args[@]}
    case $command:$taken in
        drives:*) return ;;
        export-all:1) _filedir -d; return ;;
        ls:1 | info:1 | export:1 | play:1) _a5k_delvane_cli_path "${args[0]}"; return ;;
        export:2) _filedir wav; return ;;
        save:1) _filedir; return ;;
        make-disk:0 | make-floppy:0) _filedir json; return ;;
        make-disk:1 | make-floppy:1) _filedir; return ;;
        *:0) _filedir; return ;;
    esac
}

# Completes the node path being typed from the medium `$1`; each candidate is one word, and
# one ending in "/" leaves the cursor there for the next component.
_a5k_delvane_cli_path() {
    local medium
    medium=$(eval printf '%s' "$1" 2>/dev/null) || medium=$1
    local typed
    typed=$(eval printf '%s' "$cur" 2>/dev/null) || typed=$cur
    local IFS=$'\n'
    local -a candidates
    candidates=($(a5k-delvane-cli complete-path "$medium" "$typed" 2>/dev/null))
    COMPREPLY=()
    local candidate
    for candidate in "${candidates[@]}"; do
        COMPREPLY+=("$(printf '%q' "$candidate")")
    done
    [[ ${#COMPREPLY[@]} -eq 1 && ${candidates[0]} == */ ]] && compopt -o nospace
}

complete -F _a5k_delvane_cli a5k-delvane-cli
