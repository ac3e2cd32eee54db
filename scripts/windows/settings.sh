# What the Windows scripts share (sourced, not run): the versions of the libraries built for Windows
# and the folders of the toolchain cache, keyed by those versions.
qt_version=6.4.2
xml_version=2.9.14
windows_cache=${KALVORA_WINDOWS_CACHE:-$HOME/.cache/kalvora/windows}
qt_prefix=$windows_cache/qt-$qt_version
xml_prefix=$windows_cache/libxml2-$xml_version

# True when the toolchain has been built completely.
windows_toolchain_ready() {
    [ -f "$qt_prefix/.complete" ] && [ -f "$xml_prefix/.complete" ]
}

# Debian's wine64 package has no wine64 on the PATH.
windows_wine() {
    command -v wine64 || command -v wine || echo /usr/lib/wine/wine64
}
