# Runs with nothing but bash in the root: builtins only.
echo "lib $TOLVIK_PKG_VERSION" >> /out/steps
