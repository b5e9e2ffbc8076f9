# Sourced by the commands that give a user the factory bank (run.sh and
# install-plugin.sh), so that both do exactly the same.
#
#   documents_folder      prints the user's Documents folder: XDG_DOCUMENTS_DIR
#                         from the XDG user-dirs file, else ~/Documents
#   install_factory_bank  puts plugin/banks/"KELM AUDIO.bank" (relative to the
#                         repository root, the current folder) into the Banks
#                         folder, "Kelm Audio/Quarnet/Banks" in Documents, only
#                         when that folder holds no bank file of that name in
#                         any letter case: a bank the user has changed is
#                         never replaced
#   install_system_factory_bank
#                         puts it into "Kelm Audio/Quarnet/Banks" in the data
#                         folder for every user (/usr/local/share), from which
#                         the program and the plug-in copy it into a user's
#                         Banks folder at the user's first start (when the user
#                         has no Banks folder yet)

source scripts/lib/data-folders.sh

documents_folder() {
  local folder="$HOME/Documents"
  local dirs="${XDG_CONFIG_HOME:-$HOME/.config}/user-dirs.dirs"
  if [ -f "$dirs" ]; then
    local line value
    line=$(grep -E '^[[:space:]]*XDG_DOCUMENTS_DIR[[:space:]]*=' "$dirs" | tail -n 1 || true)
    value=${line#*=}
    value=${value#*\"}
    value=${value%\"*}
    case "$value" in
      '$HOME') ;;
      '$HOME/'*) folder="$HOME/${value#\$HOME/}" ;;
      /*) folder=$value ;;
    esac
  fi
  printf '%s\n' "$folder"
}

install_factory_bank() {
  local banks
  banks="$(documents_folder)/Kelm Audio/Quarnet/Banks"
  mkdir -p "$banks"
  if find "$banks" -maxdepth 1 -iname 'KELM AUDIO.bank' | grep -q .; then
    echo "Kept the bank KELM AUDIO already in $banks"
    return
  fi
  install_file_atomically "plugin/banks/KELM AUDIO.bank" "$banks/KELM AUDIO.bank"
  echo "Installed the factory bank into $banks"
}

install_system_factory_bank() {
  local banks
  banks="$(data_folder system)/Kelm Audio/Quarnet/Banks"
  install_file_atomically "plugin/banks/KELM AUDIO.bank" "$banks/KELM AUDIO.bank"
  echo "Installed the factory bank for every user's first start into $banks"
}
