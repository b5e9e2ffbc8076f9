# Sourced by the commands that install data for the editor and the processor
# (install-resources.sh, and through factory-bank.sh run.sh and
# install-plugin.sh), so that they agree with where the program looks.
#
# The program reads installed data from "Kelm Audio/Quarnet" in the first
# data folder that holds it: $XDG_DATA_HOME (default ~/.local/share), then
# each folder of $XDG_DATA_DIRS (default /usr/local/share:/usr/share);
# $VANTOR_COMMON_APPDATA, when set, is the one folder it reads.
#
#   data_folder user|system   prints the folder to install into: the
#                             override when set, else the user's own data
#                             folder or /usr/local/share (for every user)
#   install_file_atomically <source> <target>
#                             copies the file (mode 0644) beside the target
#                             and renames it into place, creating the
#                             target's folder: a program starting meanwhile
#                             never reads half a file

data_folder() {
  if [ -n "${VANTOR_COMMON_APPDATA:-}" ]; then
    printf '%s\n' "$VANTOR_COMMON_APPDATA"
  elif [ "$1" = system ]; then
    printf '%s\n' /usr/local/share
  else
    case "${XDG_DATA_HOME:-}" in
      /*) printf '%s\n' "$XDG_DATA_HOME" ;;
      *) printf '%s\n' "$HOME/.local/share" ;;
    esac
  fi
}

install_file_atomically() {
  local source=$1 target=$2
  mkdir -p "$(dirname "$target")"
  install -m 0644 "$source" "$target.partial"
  mv -f "$target.partial" "$target"
}
