#!/bin/bash
# a comment
name="world $USER ${HOME:-/tmp} $(date +%s)"
echo 'single $notvar' $name # trailing
if [ -f "$1" ]; then
  export PATH="$PATH:/opt/bin"
fi
cat <<EOF > out.txt
body line $name
  EOF not the end
EOF
cat <<-'RAW'
	tabbed $literal
	RAW
for i in 1 2 3; do echo $((i * 2)); done
