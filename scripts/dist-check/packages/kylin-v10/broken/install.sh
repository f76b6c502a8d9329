echo "broken for $TOLVIK_OS_ID" >> /out/steps
echo "broken: nothing to install" >&2
exit 3
