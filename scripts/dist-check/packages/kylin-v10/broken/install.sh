echo "broken for $TOLVIK_OS_ID" >> /out/steps
echo "this goes nowhere" >&2
exit 3
