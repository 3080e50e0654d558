# fish completion for a5k-delvane-cli: commands, options, files, and node paths read from the
# medium itself (the tool's complete-path command lists what a half-typed path may go on to).

set -l commands outline ls info export export-all save play drives make-disk make-floppy

# The medium: the first argument after the command that is not an option or its value.
function __a5k_delvane_cli_medium
    set -l words (commandline -opc)
    set -e words[1..2]
    set -l skip 0
    for word in $words
        if test $skip = 1
            set skip 0
            continue
        end
        switch $word
            case --model
                set skip 1
            case '-*'
            case '*'
                echo $word
                return 0
        end
    end
    return 1
end

# True when the word being typed is the node path: a medium is given and nothing after it.
function __a5k_delvane_cli_wants_path
    set -l medium (__a5k_delvane_cli_medium); or return 1
    set -l words (commandline -opc)
    test "$words[-1]" = "$medium"
end

function __a5k_delvane_cli_paths
    set -l medium (__a5k_delvane_cli_medium); or return
    a5k-delvane-cli complete-path $medium (commandline -ct) 2>/dev/null
end

complete -c a5k-delvane-cli -f
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -l help -d 'Print the usage'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -l version -d 'Print the version'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a outline -d 'Print the element outline'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a ls -d 'List the children of a node'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Show a node\'s parameter rows'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a export -d 'Write one sample as a WAV file'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a export-all -d 'Write every sample as WAV files'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a save -d 'Copy a whole disk into an image'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a play -d 'Play a sample'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a drives -d 'List the drives of this computer'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a make-disk -d 'Write a new hard-disk image from a manifest'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a make-floppy -d 'Write a new floppy image from a manifest'

complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from outline" -l detailed -d 'Show table indexes and directories'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from ls info drives" -l json -d 'Print one JSON document'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from info" -l model -x -a 'A3000 A4000 A5000' -d 'Sampler model'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from $commands; and not __fish_seen_subcommand_from drives" -l help

# Files for the medium and the outputs; node paths from the medium once it is given.
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from outline ls info export export-all save play; and not __a5k_delvane_cli_medium" -F
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from ls info export play; and __a5k_delvane_cli_wants_path" -x -a '(__a5k_delvane_cli_paths)'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-all save; and __a5k_delvane_cli_medium" -F
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from make-disk make-floppy" -F
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export; and __a5k_delvane_cli_medium; and not __a5k_delvane_cli_wants_path" -F
