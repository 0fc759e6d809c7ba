#!/usr/bin/env bash
# Installs what building, running and testing the viewer needs: the Debian packages that are
# missing (as root, or through sudo), then the page's npm packages when ui/node_modules is missing
# or no longer matches ui/package-lock.json. On a machine that has everything it does nothing.
set -euo pipefail

root_dir="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

debian_packages=(
  build-essential cmake pkg-config
  libgtk-3-dev libwebkit2gtk-4.1-dev libvips-dev libvips-tools libsoup-3.0-dev libsodium-dev
  nlohmann-json3-dev libbrotli-dev libpng-dev libturbojpeg0-dev liblcms2-dev libheif-dev libgtest-dev
  webkit2gtk-driver xvfb xauth openbox xdotool x11-utils dbus dbus-x11
  minisign imagemagick libheif-examples openssl locales
  clang libclang-rt-14-dev clang-format clang-tidy-22
)

# Node.js may come from another source than Debian (its npm is then part of it); only a machine
# without node or npm gets Debian's.
command -v node >/dev/null 2>&1 || debian_packages+=(nodejs)
command -v npm >/dev/null 2>&1 || debian_packages+=(npm)

installed="$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' "${debian_packages[@]}" 2>/dev/null || true)"
missing=()
for package in "${debian_packages[@]}"; do
  grep -qx "ii  $package" <<<"$installed" || missing+=("$package")
done

if ((${#missing[@]} > 0)); then
  as_root=(env DEBIAN_FRONTEND=noninteractive)
  if ((EUID != 0)); then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "install-deps: missing Debian packages (${missing[*]}); run this script as root" >&2
      exit 1
    fi
    as_root=(sudo "${as_root[@]}")
  fi
  echo "install-deps: installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" apt-get install -y -qq "${missing[@]}"
fi

# npm runs as the calling user so that ui/node_modules stays theirs. The installed packages are
# stale when npm's record of them (node_modules/.package-lock.json) differs from the lock file.
ui_dir="$root_dir/ui"
if ! node "$root_dir/scripts/node-modules-current.mjs" "$ui_dir"; then
  echo "install-deps: installing the page's npm packages"
  (cd "$ui_dir" && npm ci --no-audit --no-fund --loglevel=error)
fi
