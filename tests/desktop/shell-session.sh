# Shared by the real shells' tests (sourced by their outer part, as root or not):
# Velkarin installed into a staging folder, and the test's inner part run in a
# private session there, as the unprivileged user velkarin-test when root
# (the shells refuse to run as root, or misbehave).
#
#   run_shell_session NAME BUILD_DIR SOURCE_DIR SCRIPT FILES...
#     installs BUILD_DIR into STAGE/prefix, copies FILES and the scripts the
#     session needs into STAGE, runs "SCRIPT --inner STAGE" inside
#     scripts/headless-session --no-x --desktop-bus, copies STAGE/NAME-*.png to
#     $VELKARIN_SCREENSHOT_DIR when set, removes STAGE and returns the status.
#     $stage_ready, when set, runs in the outer part before the session starts.

run_shell_session() {
  local name=$1 build=$2 source_dir=$3 script=$4
  shift 4
  local stage status
  stage=$(mktemp -d "/tmp/velkarin-$name.XXXXXX")
  if ! cmake --install "$build" --prefix "$stage/prefix" >/dev/null; then
    echo "e2e_$name: install failed"
    rm -rf "$stage"
    return 1
  fi
  cp "$script" "$@" "$(dirname "$script")/shot.py" "$(dirname "$script")/../app/e2e-common.sh" \
     "$source_dir/scripts/headless-session" "$source_dir/scripts/fake-github-server" "$stage/"
  mkdir -p "$stage/home"
  chmod 755 "$stage"
  [ -n "${stage_ready:-}" ] && eval "$stage_ready"
  local run_as=()
  if [ "$(id -u)" -eq 0 ]; then
    id velkarin-test >/dev/null 2>&1 || useradd --system --no-create-home --shell /usr/sbin/nologin velkarin-test
    chown -R velkarin-test "$stage"
    run_as=(runuser -u velkarin-test --)
  fi
  "${run_as[@]}" env -i PATH=/usr/local/bin:/usr/bin:/bin HOME="$stage/home" LANG=C.UTF-8 \
    "$stage/headless-session" --no-x --desktop-bus -- "$stage/$(basename "$script")" --inner "$stage"
  status=$?
  [ -n "${VELKARIN_SCREENSHOT_DIR:-}" ] && cp "$stage/$name"-*.png "$VELKARIN_SCREENSHOT_DIR/" 2>/dev/null
  rm -rf "$stage"
  return $status
}
