#!/usr/bin/env bash
# Checks what users get: the files `cmake --install` puts in place, the
# desktop validators' verdict on them, and the Debian package built from the
# same rules, whose extracted binary must answer --version and --autostart.
#
#   check-package.sh BUILD_DIR VERSION APP_ID
set -euo pipefail

build=$1 version=$2 app_id=$3
work=$(mktemp -d /tmp/velkarin-packaging.XXXXXX)
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
step() { echo "--- $*"; }
need() { command -v "$1" >/dev/null || fail "$1 is not installed (scripts/packages.txt lists the package)"; }
# The value of KEY in GROUP of a desktop entry.
entry_value() { # file group key
  awk -v group="[$2]" -v key="$3" '
    /^\[/ { in_group = ($0 == group); next }
    in_group && index($0, key "=") == 1 { print substr($0, length(key) + 2); exit }' "$1"
}
# Every file and link below a folder (not folders), relative, sorted.
listing() { (cd "$1" && find . \( -type f -o -type l \) | sed 's|^\./||' | LC_ALL=C sort); }
# Names, kinds and contents below a folder, to tell whether anything changed.
fingerprint() {
  (cd "$1" && find . -printf '%y %m %p -> %l\n' | LC_ALL=C sort
   find . -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum)
}

for tool in cmake cpack dpkg-deb dpkg-query desktop-file-validate appstreamcli file; do need "$tool"; done

expected=$(LC_ALL=C sort <<EOF
bin/velkarin
share/applications/$app_id.desktop
share/dbus-1/services/$app_id.service
share/doc/velkarin/changelog.gz
share/gnome-shell/search-providers/$app_id.search-provider.ini
share/icons/hicolor/scalable/apps/$app_id-org.svg
share/icons/hicolor/scalable/apps/$app_id-repo.svg
share/icons/hicolor/scalable/apps/$app_id.svg
share/icons/hicolor/symbolic/apps/$app_id-symbolic.svg
share/kglobalaccel/$app_id.desktop
share/krunner/dbusplugins/$app_id.desktop
share/man/man1/velkarin.1.gz
share/metainfo/$app_id.metainfo.xml
EOF
)

step "cmake --install into a temporary prefix"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || { cat "$work/install.log" >&2; fail "cmake --install failed"; }
diff -u <(echo "$expected") <(listing "$prefix") || fail "installed files differ from the expected layout (- expected, + installed)"

desktop=$prefix/share/applications/$app_id.desktop
[ -x "$prefix/bin/velkarin" ] || fail "bin/velkarin is not executable"
[ "$(readlink -f "$prefix/share/kglobalaccel/$app_id.desktop")" = "$(readlink -f "$desktop")" ] \
  || fail "share/kglobalaccel/$app_id.desktop is not the menu entry"
[ "$(entry_value "$desktop" "Desktop Entry" Exec)" = velkarin ] || fail "the menu entry does not run velkarin"
[ "$(entry_value "$desktop" "Desktop Entry" Icon)" = "$app_id" ] || fail "the menu entry's icon is not $app_id"
[ "$(entry_value "$desktop" "Desktop Action toggle" Exec)" = "velkarin --toggle" ] \
  || fail "the entry's toggle action does not run velkarin --toggle"
[ "$(entry_value "$desktop" "Desktop Action toggle" X-KDE-Shortcuts)" = "Ctrl+Meta+G" ] \
  || fail "the entry's toggle action has no KDE default shortcut Ctrl+Meta+G"
# The desktops' launchers: GNOME Shell's search provider names the menu entry,
# the bus name and the object path; the bus starts the installed binary on
# demand; KRunner's runner names the same name and path.
search_path=/org/velkarin/Velkarin/Search
provider=$prefix/share/gnome-shell/search-providers/$app_id.search-provider.ini
[ "$(entry_value "$provider" "Shell Search Provider" DesktopId)" = "$app_id.desktop" ] \
  || fail "the search provider's DesktopId is not $app_id.desktop"
[ "$(entry_value "$provider" "Shell Search Provider" BusName)" = "$app_id" ] || fail "the search provider's BusName"
[ "$(entry_value "$provider" "Shell Search Provider" ObjectPath)" = "$search_path" ] \
  || fail "the search provider's ObjectPath"
[ "$(entry_value "$provider" "Shell Search Provider" Version)" = 2 ] || fail "the search provider's Version"
bus_service=$prefix/share/dbus-1/services/$app_id.service
[ "$(entry_value "$bus_service" "D-BUS Service" Name)" = "$app_id" ] || fail "the D-Bus service's Name"
[ "$(entry_value "$bus_service" "D-BUS Service" Exec)" = "$prefix/bin/velkarin" ] \
  || fail "the D-Bus service does not start $prefix/bin/velkarin"
runner=$prefix/share/krunner/dbusplugins/$app_id.desktop
[ "$(entry_value "$runner" "Desktop Entry" X-Plasma-DBusRunner-Service)" = "$app_id" ] || fail "the runner's service"
[ "$(entry_value "$runner" "Desktop Entry" X-Plasma-DBusRunner-Path)" = "$search_path" ] || fail "the runner's path"
[ "$(entry_value "$runner" "Desktop Entry" X-Plasma-API)" = DBus ] || fail "the runner is not a D-Bus runner"
desktop-file-validate "$runner" || fail "desktop-file-validate refused the runner's entry"
for icon in "scalable/apps/$app_id.svg" "symbolic/apps/$app_id-symbolic.svg" "scalable/apps/$app_id-repo.svg" \
            "scalable/apps/$app_id-org.svg"; do
  file --brief --mime-type "$prefix/share/icons/hicolor/$icon" | grep -qx 'image/svg+xml' || fail "$icon is not an SVG image"
done
gzip -dc "$prefix/share/man/man1/velkarin.1.gz" | grep -q "^\.TH VELKARIN 1 .*\"velkarin $version\"" \
  || fail "the manual page does not name version $version"
grep -q "<release version=\"$version\"" "$prefix/share/metainfo/$app_id.metainfo.xml" \
  || fail "the metainfo's release is not version $version"
# Software centres show the homepage and the developer; appstream 1.0 requires the homepage.
grep -Eq '<url type="homepage">https?://[^<]+</url>' "$prefix/share/metainfo/$app_id.metainfo.xml" \
  || fail "the metainfo has no homepage"
grep -Eq '<developer id="[^"]+">' "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "the metainfo names no developer"

step "desktop-file-validate and appstreamcli"
desktop-file-validate "$desktop" || fail "desktop-file-validate refused the menu entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli refused the metainfo"

step "cpack -G DEB"
arch=$(dpkg --print-architecture)
deb=$work/pkg/velkarin_${version}_${arch}.deb
(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/pkg") >"$work/cpack.log" 2>&1 \
  || { cat "$work/cpack.log" >&2; fail "cpack failed"; }
[ -f "$deb" ] || { ls "$work/pkg" >&2; fail "no $(basename "$deb")"; }

step "dpkg-deb -I / -c"
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = velkarin ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', not $version"
[ "$(field Architecture)" = "$arch" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends) recommends=$(field Recommends)
echo "Depends: $depends"
echo "Recommends: $recommends"
# Qt Core's package only appears when dpkg-shlibdeps did its work. Its name is
# the release's own (Debian 13 renamed it libqt6core6t64): the package that
# holds the Qt Core library the binary runs with.
qtcore_lib=$(ldd "$prefix/bin/velkarin" | awk '$1 ~ /^libQt6Core\.so/ { print $3; exit }')
[ -n "$qtcore_lib" ] || fail "velkarin does not link Qt Core"
qtcore_pkg=$(dpkg-query -S "$(readlink -f "$qtcore_lib")" 2>/dev/null | head -n 1 | cut -d: -f1)
[ -n "$qtcore_pkg" ] || fail "no package holds $qtcore_lib"
grep -Eq "(^|, )${qtcore_pkg//+/\\+} \(>= [0-9.]+\)" <<<"$depends" || fail "Depends lacks the computed $qtcore_pkg"
grep -Eq '(^|, )xdg-utils(,|$)' <<<"$depends" || fail "Depends lacks xdg-utils"
grep -Eq '(^|, )qt6-wayland(,|$)' <<<"$depends" || fail "Depends lacks qt6-wayland (Qt's Wayland plugin)"
for provider in gnome-keyring libkf5wallet-bin kwallet6; do
  grep -Eq "(^|[ |])$provider([ |,]|\$)" <<<"$recommends" || fail "Recommends lacks the Secret Service provider $provider"
done
[ -n "$(field Homepage)" ] || fail "the package has no Homepage"
# Every dependency must be met on this machine, which runs the binary: a
# misspelt or unreal package name would fail here rather than on a user's.
IFS=',' read -ra groups <<<"$depends"
for group in "${groups[@]}"; do
  met=0
  IFS='|' read -ra alternatives <<<"$group"
  for alternative in "${alternatives[@]}"; do
    [[ $alternative =~ ^[[:space:]]*([a-z0-9.+-]+)(:any)?[[:space:]]*(\((<<|<=|=|>=|>>)[[:space:]]*([^\)]+)\))?[[:space:]]*$ ]] \
      || fail "cannot read the dependency '$alternative'"
    name=${BASH_REMATCH[1]} op=${BASH_REMATCH[4]} wanted=${BASH_REMATCH[5]}
    while read -r status installed; do
      [ "$status" = ii ] || continue
      if [ -z "$op" ] || dpkg --compare-versions "$installed" "$op" "$wanted"; then met=1; fi
    done < <(dpkg-query -W -f='${db:Status-Abbrev} ${Version}\n' "$name" 2>/dev/null || true)
    # Or a virtual package an installed one provides (Debian 13's QtSvg, for
    # one, has its binaries depend on "qt6-svg-private-abi (= VERSION)").
    while read -r provided provided_version; do
      [ "$provided" = "$name" ] || continue
      if [ -z "$op" ] || { [ -n "$provided_version" ] && dpkg --compare-versions "$provided_version" "$op" "$wanted"; }; then met=1; fi
    done < <(dpkg-query -W -f='${db:Status-Abbrev}\t${Provides}\n' 2>/dev/null | awk -F'\t' '$1 ~ /^ii/ { print $2 }' \
               | tr ',' '\n' | sed -E 's/^ +//; s/ *\(= *([^)]*)\)/ \1/')
  done
  [ "$met" -eq 1 ] || fail "the dependency '${group# }' is not met by any installed package"
done
# The package holds exactly what cmake --install puts in place, under /usr.
packaged=$(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./usr/||' | LC_ALL=C sort)
diff -u <(echo "$expected") <(echo "$packaged") || fail "the package's files differ from the expected layout"
dpkg-deb -c "$deb" | awk '{ print $2 }' | grep -vxq 'root/root' && fail "files in the package are not owned by root"

if command -v lintian >/dev/null; then
  step "lintian"
  # The copyright file waits for the project's licence to be chosen.
  status=0
  lintian --fail-on error,warning --suppress-tags no-copyright-file "$deb" >"$work/lintian.log" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian.log" || true
  [ "$status" -eq 0 ] || fail "lintian found errors or warnings"
else
  step "lintian is not installed: skipped (apt-get install lintian to run it)"
fi

step "extract into a throwaway root"
root=$work/root
dpkg-deb -x "$deb" "$root"
appstreamcli validate-tree --no-net "$root" || fail "appstreamcli refused the packaged tree"
[ "$(entry_value "$root/usr/share/dbus-1/services/$app_id.service" "D-BUS Service" Exec)" = /usr/bin/velkarin ] \
  || fail "the packaged D-Bus service does not start /usr/bin/velkarin"
binary=$root/usr/bin/velkarin
# Both are terminal commands: they must work with no display at all.
headless=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
out=$("${headless[@]}" timeout 20 "$binary" --version) || fail "velkarin --version failed"
[ "$out" = "velkarin $version" ] || fail "velkarin --version printed '$out', not 'velkarin $version'"

step "--autostart on, then off"
config=$work/config
mkdir -p "$config/autostart"
printf '[Desktop Entry]\nType=Application\nName=Other\nExec=other\n' >"$config/autostart/other.desktop"
before=$(fingerprint "$config")
autostart_entry=$config/autostart/$app_id.desktop
XDG_CONFIG_HOME=$config "${headless[@]}" timeout 20 "$binary" --autostart on || fail "--autostart on failed"
[ -f "$autostart_entry" ] || fail "--autostart on wrote no $autostart_entry"
desktop-file-validate "$autostart_entry" || fail "desktop-file-validate refused the autostart entry"
[ "$(entry_value "$autostart_entry" "Desktop Entry" TryExec)" = "$(readlink -f "$binary")" ] \
  || fail "the autostart entry does not start the binary that wrote it: $(cat "$autostart_entry")"
[ "$(entry_value "$autostart_entry" "Desktop Entry" X-GNOME-Autostart-enabled)" = true ] \
  || fail "the autostart entry lacks X-GNOME-Autostart-enabled=true"
XDG_CONFIG_HOME=$config "${headless[@]}" timeout 20 "$binary" --autostart off || fail "--autostart off failed"
diff -u <(echo "$before") <(fingerprint "$config") || fail "--autostart on then off changed the autostart folder"

# Without XDG_CONFIG_HOME the entry goes to ~/.config.
home=$work/home
mkdir -p "$home"
HOME=$home "${headless[@]}" -u XDG_CONFIG_HOME timeout 20 "$binary" --autostart on >/dev/null || fail "--autostart on failed"
[ -f "$home/.config/autostart/$app_id.desktop" ] || fail "without XDG_CONFIG_HOME the entry is not in ~/.config/autostart"
HOME=$home "${headless[@]}" -u XDG_CONFIG_HOME timeout 20 "$binary" --autostart off >/dev/null || fail "--autostart off failed"
[ -z "$(ls -A "$home/.config/autostart")" ] || fail "--autostart off left files in ~/.config/autostart"

echo "PASS: installed layout, validators, velkarin_${version}_${arch}.deb, --version and --autostart"
