# bash completion for orvendel-cli: its commands, the options of the program
# and of the command typed, the values of --quality and --jobs, and folders
# for --dir and for update's FOLDER.
# Installed as share/bash-completion/completions/orvendel-cli.

_orvendel_cli() {
  local cur prev words cword
  _init_completion -n = || return

  case $prev in
    --quality)
      mapfile -t COMPREPLY < <(compgen -W "high normal" -- "$cur")
      return
      ;;
    --jobs)
      mapfile -t COMPREPLY < <(compgen -W "1 2 3 4 5 6 7 8" -- "$cur")
      return
      ;;
    --dir)
      _filedir -d
      return
      ;;
    --config)
      _filedir
      return
      ;;
    --proxy)
      mapfile -t COMPREPLY < <(compgen -W "env http:// https:// socks5://" -- "$cur")
      return
      ;;
    --site-base | --page | --items | --name | --limit-rate)
      return
      ;;
  esac

  # The command is the first word after the program that names one.
  local command="" word
  for word in "${words[@]:1:cword-1}"; do
    case $word in
      search | tracks | download | update)
        command=$word
        break
        ;;
    esac
  done

  local options="-h --help -V --version --json --site-base --jobs --limit-rate --proxy --config"
  case $command in
    tracks) options+=" --page --all --items" ;;
    download) options+=" --page --all --items --quality --dir --name --dry-run --force" ;;
    update)
      options+=" --quality --name --dry-run"
      if [[ $cur != -* ]]; then
        _filedir -d
        return
      fi
      ;;
    "")
      if [[ $cur != -* ]]; then
        mapfile -t COMPREPLY < <(compgen -W "search tracks download update" -- "$cur")
        return
      fi
      ;;
  esac
  if [[ $cur == -* ]]; then
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
  fi
}
complete -F _orvendel_cli orvendel-cli
