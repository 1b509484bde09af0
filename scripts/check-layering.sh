#!/usr/bin/env bash
# Logic libraries stay free of windows: no file outside the window folders
# includes a widget or print-support header, or a header of a window folder.
# (Their link set already lacks the widget modules, so "#include <QWidget>"
# does not compile there; this also catches the module-qualified form and
# project headers of ui/ folders.)
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"
window_dirs='(^|/)ui/|^common/widgets/|^client/report/workbook/view/|^client/main\.cpp$|^tallyport/Tallyport\.cpp$|^receiver/(main|ReceiverApp|FrmTryIcon)\.'
status=0
while IFS= read -r file; do
  if grep -nE '#include[[:space:]]*[<"](QtWidgets|QtPrintSupport)/' "$file" \
     || grep -nE '#include[[:space:]]*"[^"]*/ui/|#include[[:space:]]*"common/widgets/' "$file"; then
    echo "  ^ in $file: a logic file includes a window header" >&2
    status=1
  fi
done < <(find client common receiver tallyport -type f \( -name '*.cpp' -o -name '*.h' \) | sort \
         | grep -vE "$window_dirs")
exit $status
