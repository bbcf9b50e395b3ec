# fish completion for orvendel-cli: its commands, the options of the program
# and of each command, the values of --quality and --jobs, and folders for
# --dir.
# Installed as share/fish/vendor_completions.d/orvendel-cli.fish.

complete -c orvendel-cli -f
# The program's options, before or after the command.
complete -c orvendel-cli -s h -l help -d 'Print the help and exit'
complete -c orvendel-cli -s V -l version -d 'Print the version and exit'
complete -c orvendel-cli -l json -d 'One JSON object a line'
complete -c orvendel-cli -l site-base -x -d 'The site to talk to'
complete -c orvendel-cli -l jobs -x -a '1 2 3 4 5 6 7 8' -d 'Audio transfers at once'
complete -c orvendel-cli -l config -r -F -d 'Read settings from this file'
complete -c orvendel-cli -l limit-rate -x -d 'The run\'s total speed: 500K, 2M'
complete -c orvendel-cli -l proxy -x -a 'env http:// https:// socks5://' -d 'Send every request through this proxy'

set -l commands search tracks download update
complete -c orvendel-cli -n "not __fish_seen_subcommand_from $commands" -a search -d 'List the albums matching a keyword'
complete -c orvendel-cli -n "not __fish_seen_subcommand_from $commands" -a tracks -d 'List the tracks of an album'
complete -c orvendel-cli -n "not __fish_seen_subcommand_from $commands" -a download -d 'Download the tracks of an album'
complete -c orvendel-cli -n "not __fish_seen_subcommand_from $commands" -a update -d 'Bring every album folder in a folder up to date'

set -l album_commands tracks download
complete -c orvendel-cli -n "__fish_seen_subcommand_from $album_commands" -l page -x -d 'The album page'
complete -c orvendel-cli -n "__fish_seen_subcommand_from $album_commands" -l all -d 'Every page of the album'
complete -c orvendel-cli -n "__fish_seen_subcommand_from $album_commands" -l items -x -d 'The tracks at these places: 1-100, 5,7,9-12, 200-'

complete -c orvendel-cli -n '__fish_seen_subcommand_from download' -l quality -x -a 'high normal' -d 'The audio quality'
complete -c orvendel-cli -n '__fish_seen_subcommand_from download' -l dir -x -a '(__fish_complete_directories)' -d 'Where the album folder goes'
complete -c orvendel-cli -n '__fish_seen_subcommand_from download' -l name -x -d 'The file name template: {n} {title} {id}'
complete -c orvendel-cli -n '__fish_seen_subcommand_from download' -l dry-run -d 'Say what would be saved; save nothing'
complete -c orvendel-cli -n '__fish_seen_subcommand_from download' -l force -d 'Fetch every track again'

complete -c orvendel-cli -n '__fish_seen_subcommand_from update' -a '(__fish_complete_directories)' -d 'A folder of album folders'
complete -c orvendel-cli -n '__fish_seen_subcommand_from update' -l quality -x -a 'high normal' -d 'The audio quality (default: as saved before)'
complete -c orvendel-cli -n '__fish_seen_subcommand_from update' -l name -x -d 'The file name template (default: as saved before)'
complete -c orvendel-cli -n '__fish_seen_subcommand_from update' -l dry-run -d 'Say what each album would fetch; save nothing'
