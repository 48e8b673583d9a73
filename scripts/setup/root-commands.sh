#!/bin/sh
# Prints and picks out the commands that a user is told to run as root.
#
# The commands that a script without the right to install names for root to
# run: in order, one a line on standard error, each indented by two spaces,
# so that a person can copy them and a check can pick them out and run them.
# Sourced by the scripts that print them and the checks that read them.

# Prints each COMMAND as a line to run as root, on standard error.
#   print_root_commands COMMAND...
print_root_commands() {
  for root_command; do printf '  %s\n' "$root_command" >&2; done
}

# The commands to run as root that a script's standard error (on standard
# input) names, in order, without their indent.
#   root_commands_in <STANDARD_ERROR
root_commands_in() { sed -n 's/^  //p'; }
