# bash completion for a5k-delvane-cli: commands, options, files, and node paths read from the
# medium itself (the tool's complete-path command lists what a half-typed path may go on to).

_a5k_delvane_cli() {
    local cur prev words cword
    _init_completion -n =: || return

    local commands="outline ls info export export-all export-instrument save play drives index search make-disk
        make-floppy"
    # The options that take a value: the word after one is its value, not an argument.
    local valued="--model --instruments --jobs --format --db --kind"
    local command="" i
    local -a args=()
    for ((i = 1; i < cword; i++)); do
        case ${words[i]} in
            -*) [[ " $valued " == *" ${words[i]} "* ]] && ((i++)) ;;
            *) if [[ -z $command ]]; then command=${words[i]}; else args+=("${words[i]}"); fi ;;
        esac
    done

    if [[ -z $command ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version --debug" -- "$cur"))
        return
    fi
    case $prev in
        --model) COMPREPLY=($(compgen -W "A3000 A4000 A5000" -- "$cur")); return ;;
        --instruments | --format) COMPREPLY=($(compgen -W "sfz sf2 dspreset multisample" -- "$cur")); return ;;
        --kind)
            COMPREPLY=($(compgen -W "disk archive partition volume folder program samplebank sample sequence waveform
                text file data" -- "$cur"))
            return ;;
        --jobs) return ;;
        --db) _filedir; return ;;
    esac
    if [[ $cur == -* ]]; then
        local options="--help"
        case $command in
            outline) options+=" --detailed" ;;
            ls) options+=" --json" ;;
            info) options+=" --all --model --json" ;;
            export-all) options+=" --instruments --bank --jobs --verify --force" ;;
            export-instrument) options+=" --format --bank" ;;
            drives) options+=" --json" ;;
            index) options+=" --db" ;;
            search) options+=" --db --json --kind" ;;
        esac
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The arguments: MEDIA first, then PATH for the commands that take one, then an output;
    # export-all's media and folder and index's sources are any files and folders.
    local taken=${#args[@]}
    case $command:$taken in
        drives:* | search:*) return ;;
        export-all:* | index:*) _filedir; return ;;
        ls:1 | info:1 | export:1 | export-instrument:1 | play:1) _a5k_delvane_cli_path "${args[0]}"; return ;;
        export:2) _filedir wav; return ;;
        export-instrument:2) _filedir '@(sfz|sf2|dspreset|multisample)'; return ;;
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
