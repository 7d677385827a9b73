# Sourced by scripts/check-install and scripts/package: quor_check_modules PROGRAM checks that an
# installed program finds its network module on its run path ($ORIGIN/...) and that the module
# loads, with every library it links, and has its entry point.
quor_check_modules() {
    local program="$1" runpath dir module
    runpath="$(readelf -d "$program" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p;s/.*(RPATH).*\[\(.*\)\]/\1/p')"
    [[ "$runpath" == '$ORIGIN/'* ]] || { echo "$program has no run path beside itself: '$runpath'" >&2; return 1; }
    dir="${runpath//\$ORIGIN/$(dirname "$program")}"
    module="$dir/libquor-network.so"
    test -s "$module" || { echo "the network module is not at $module" >&2; return 1; }
    python3 -c 'import ctypes, sys; ctypes.CDLL(sys.argv[1]).quorMakeHttpClient' "$module" ||
        { echo "the network module does not load: $module" >&2; return 1; }
    echo "network module: $(realpath --relative-to="$(dirname "$program")/.." "$module")"
}
