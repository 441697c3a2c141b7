# Sourced by the other scripts: the compiler cache, shared by every clone on this machine.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export CCACHE_BASEDIR="$root"
export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/tarvik-ccache}"
export CCACHE_NOHASHDIR=1
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-8G}"
# TARVIK_JOBS caps the parallel jobs where several builds share one machine.
jobs=${TARVIK_JOBS:-$(nproc)}
# The precompiled headers (cmake/tarvik.cmake) are cached too: their macros and time stamps
# are the build's own, so the cache need not check them.
export CCACHE_SLOPPINESS="${CCACHE_SLOPPINESS:-pch_defines,time_macros}"
