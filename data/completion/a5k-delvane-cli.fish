# fish completion for a5k-delvane-cli: commands, options, files, and node paths read from the
# medium itself (the tool's complete-path command lists what a half-typed path may go on to).

set -l commands outline ls info export export-all export-instrument save play drives index search make-disk make-floppy

set -l instrument_formats sfz sf2 dspreset multisample
set -l node_kinds disk archive partition volume folder program samplebank sample sequence waveform text file data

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
            case --model --instruments --jobs --format --db --kind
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
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -l debug -d 'Also write the reading layers\' line where data cannot be read'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a outline -d 'Print the element outline'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a ls -d 'List the children of a node'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a info -d 'Show a node\'s parameter rows'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a export -d 'Write one sample as a WAV file'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a export-all -d 'Write every sample as WAV files'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a export-instrument -d 'Write a sample, samplebank, program or volume as an instrument'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a save -d 'Copy a whole disk into an image'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a play -d 'Play a sample'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a drives -d 'List the drives of this computer'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a index -d 'Record the nodes of media in the library'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a search -d 'Find the nodes of indexed media by words'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a make-disk -d 'Write a new hard-disk image from a manifest'
complete -c a5k-delvane-cli -n "not __fish_seen_subcommand_from $commands" -a make-floppy -d 'Write a new floppy image from a manifest'

complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from outline" -l detailed -d 'Show table indexes and directories'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from ls info drives search" -l json -d 'Print one JSON document'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from info" -l all -d 'Add every parameter below the usual rows'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from info" -l model -x -a 'A3000 A4000 A5000' -d 'Sampler model'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-instrument" -l format -x -a "$instrument_formats" -d 'Instrument format'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-instrument" -l bank -d 'Write the volume at PATH as one SoundFont'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-all" -l instruments -x -a "$instrument_formats" -d 'Also write every samplebank and program as an instrument'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-all" -l bank -d 'With --instruments sf2: one SoundFont per volume'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-all" -l jobs -x -d 'Media exported at a time'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-all" -l verify -d 'Re-run: compare by SHA-256, not by size and time'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-all" -l force -d 'Re-run: export every medium again'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from index search" -l db -r -F -d 'The library\'s database'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from search" -l kind -x -a "$node_kinds" -d 'Only nodes of this kind'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from $commands" -l help -d 'Print the usage of the command'

# Files for the medium and the outputs; node paths from the medium once it is given.
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from outline ls info export export-instrument save play; and not __a5k_delvane_cli_medium" -F
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from ls info export export-instrument play; and __a5k_delvane_cli_wants_path" -x -a '(__a5k_delvane_cli_paths)'
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from save; and __a5k_delvane_cli_medium" -F
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export-all index" -F
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from make-disk make-floppy" -F
complete -c a5k-delvane-cli -n "__fish_seen_subcommand_from export export-instrument; and __a5k_delvane_cli_medium; and not __a5k_delvane_cli_wants_path" -F
