#!/usr/bin/env bash
# Builds a container image of quillaro-batch from Debian's packages, without a
# registry: a root file system holding the program, the shared libraries it
# loads and a shell (for the Kubernetes Job's `sh -c`), and nothing else of
# the desktop (no window program, artwork or menu entry).
#
#   bash scripts/container-image.sh [PROGRAM] [IMAGE]
#
# PROGRAM defaults to build/quillaro-batch, IMAGE to localhost/quillaro-batch:1.
# Needs root, apt, dpkg, podman, buildah and runc (scripts/packages-test.txt). Prints the image's size last.
#
# The packages are exactly those that hold the libraries ldd names, fetched
# with `apt-get download` and unpacked: apt, and so mmdebstrap, would add their
# dependencies too (libgtk-3-0's icon themes, perl, locales), 324 MB against
# about 70 MB, none of which the program opens: it loads the toolkit's image
# library, which links GTK, but never starts GTK.
set -euo pipefail
program=$(realpath "${1:-build/quillaro-batch}")
image=${2:-localhost/quillaro-batch:1}
base=${image%:*}-base:${image##*:}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The package of each library, whichever of its paths dpkg knows (Debian 12
# merges /lib into /usr/lib, but packages still name /lib), asked at once.
mapfile -t libraries < <(ldd "$program" | awk '$3 ~ /^\// {print $3}')
paths=()
for library in "${libraries[@]}"; do
  real=$(realpath "$library")
  paths+=("$library" "$real" "${real#/usr}")
done
{ dpkg -S "${paths[@]}" 2>/dev/null || true; } | sed -n 's/^\([^:]*\)\(:[a-z0-9]*\)*: \(.*\)/\1 \3/p' >"$scratch/owners"
for library in "${libraries[@]}"; do
  real=$(realpath "$library")
  awk -v a="$library" -v b="$real" -v c="${real#/usr}" '$2 == a || $2 == b || $2 == c {found = 1}
    END {exit !found}' "$scratch/owners" ||
    { echo "no Debian package holds $library" >&2; exit 1; }
done
mapfile -t packages < <({ echo dash; cut -d' ' -f1 "$scratch/owners"; } | sort -u)

mkdir "$scratch/debs" "$scratch/root" "$scratch/context"
chmod 755 "$scratch"
chown _apt "$scratch/debs" 2>/dev/null || true  # apt downloads as _apt where it can
(cd "$scratch/debs" && apt-get download -q "${packages[@]}" >/dev/null)
for deb in "$scratch"/debs/*.deb; do
  dpkg-deb -x "$deb" "$scratch/root"
done
# Their licences stay; the rest of the documentation goes.
find "$scratch/root/usr/share/doc" -type f ! -name copyright -delete
rm -rf "$scratch/root/usr/share/man" "$scratch/root/usr/share/lintian" "$scratch/root/usr/share/gdb"
mkdir -p -m 1777 "$scratch/root/tmp"
mkdir -p "$scratch/root/dev" "$scratch/root/proc" "$scratch/root/sys"
tar -C "$scratch/root" --numeric-owner --owner=0 --group=0 -cf "$scratch/rootfs.tar" .
podman import -q "$scratch/rootfs.tar" "$base" >/dev/null

# The program on top, by COPY alone: nothing runs inside a container while
# building.
cp "$program" "$scratch/context/quillaro-batch"
cat >"$scratch/context/Containerfile" <<CONTAINERFILE
FROM $base
COPY quillaro-batch /usr/local/bin/quillaro-batch
ENTRYPOINT ["/usr/local/bin/quillaro-batch"]
CONTAINERFILE
buildah bud -q --runtime runc -t "$image" "$scratch/context" >/dev/null
echo "$image: ${#packages[@]} packages, $(podman image inspect --format '{{.Size}}' "$image") bytes"
