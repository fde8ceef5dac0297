#!/bin/sh
# orvel-host.exe under wine checks texts against code page 866 whatever the
# PC's OEM code page, as the component converts them: the same warnings
# under the C locale (OEM code page 437) as under a Russian one (866), with
# no word of the system's code page, Cyrillic letters kept, and each
# character 866 lacks named with its look-alike or '?'. It speaks the user's
# language: Russian under a Russian locale, unless --lang en.
# usage: wine_codepage.sh WINE HOST.EXE WORKDIR
set -u
wine=$1 exe=$2 work=$3
command -v "$wine" >/dev/null 2>&1 || { echo "wine is needed for this test" >&2; exit 1; }
[ -f "$exe" ] || { echo "$exe is missing: build the win64 target first" >&2; exit 1; }
mkdir -p "$work"
export WINEPREFIX="$work/wineprefix" WINEDEBUG=-all
csv="$work/goods.csv"
printf 'number,name\n1,Рыба\n2,Кофе €\n3,«Докторская»\n' >"$csv"
fail=0
expect() {  # expect LOCALE LANG "text that must appear" "text that must not"
    if [ -n "$2" ]; then out=$(LC_ALL=$1 timeout 120 "$wine" "$exe" --lang "$2" check "$csv" 2>&1)
    else out=$(LC_ALL=$1 timeout 120 "$wine" "$exe" check "$csv" 2>&1); fi
    rc=$?
    [ "$rc" -eq 0 ] || { echo "LC_ALL=$1 --lang $2: exit $rc: $out" >&2; fail=1; }
    case "$out" in *"$3"*) ;; *) echo "LC_ALL=$1 --lang $2: no \"$3\" in: $out" >&2; fail=1 ;; esac
    case "$out" in *"$4"*) echo "LC_ALL=$1 --lang $2: \"$4\" in: $out" >&2; fail=1 ;; esac
}
for locale in C ru_RU.UTF-8; do
    expect $locale en "goods.csv:3: field name: not in code page 866: '€' U+20AC becomes '?' on the scale" "code page 437"
    expect $locale en "goods.csv:4: field name: not in code page 866: '«' U+00AB becomes its look-alike '\"', '»' U+00BB becomes its look-alike '\"' on the scale" "U+0420"
done
expect ru_RU.UTF-8 "" "goods.csv:3: наименование: нет в кодовой странице 866: на весах '€' U+20AC станет '?'" "field name"
expect ru_RU.UTF-8 "" "3 товара, 0 ошибок, 2 предупреждения" "warning"
expect C "" "3 items, 0 errors, 2 warnings" "предупрежд"
# Output to a pipe is UTF-8, or the encoding asked for; the console's own
# code page plays no part (wine gives the pipe none).
pipe() { LC_ALL=ru_RU.UTF-8 timeout 120 "$wine" "$exe" "$@" check "$csv" 2>&1 | od -An -tx1 | tr -d ' \n'; }
utf8=$(printf '3 товара' | od -An -tx1 | tr -d ' \n')
cp866=$(printf '3 \342\256\242\240\340\240' | od -An -tx1 | tr -d ' \n')
case "$(pipe)" in *"$utf8"*) ;; *) echo "a pipe does not get UTF-8" >&2; fail=1 ;; esac
case "$(pipe --output-encoding cp866)" in *"$cp866"*) ;; *) echo "--output-encoding cp866 does not give 866" >&2; fail=1 ;; esac
exit $fail
