#!/usr/bin/env bash
# Makes the class-data archive of an installed zephrin.jar: the runtime's own start-up classes and
# every class of the jar, pre-parsed and pre-verified, for exactly that jar at exactly that path.
# Usage: tools/make_class_archive.sh JAVA_HOME JAR ARCHIVE
# The engine passes the archive to the runtime only while it is newer than the jar and the runtime
# library; the runtime checks it again and ignores it silently when it does not match.
set -euo pipefail

java_home="$1"
jar="$2"
archive="$3"

list="$(mktemp)"
trap 'rm -f "$list"' EXIT

cat "$java_home/lib/classlist" > "$list"
"$java_home/bin/jar" --list --file "$jar" | sed -n 's/\.class$//p' >> "$list"

rm -f "$archive"
"$java_home/bin/java" -Xshare:dump -XX:SharedClassListFile="$list" -XX:SharedArchiveFile="$archive" \
    -Djava.class.path="$jar" > /dev/null
