#!/usr/bin/env bash
# Test fixture "odbc_stock": an ODBCSYSINI folder holding the ODBC configuration of a machine where the
# packages were installed and nothing else was done: the odbcinst.ini that Debian's odbc-postgresql writes
# when it is installed (its postinst registers /usr/share/psqlodbc/odbcinst.ini.template with odbcinst,
# "PostgreSQL ANSI" and "PostgreSQL Unicode" with relative library names), and no data sources. Tests that
# set ODBCSYSINI to it show that the head office finds a driver nobody registered for it.
# Usage: odbc_stock.sh FOLDER
set -euo pipefail
folder=$1
template=/usr/share/psqlodbc/odbcinst.ini.template
if [ ! -f "$template" ] || ! command -v odbcinst >/dev/null; then
    echo "odbc_stock: odbc-postgresql and unixodbc are not installed (scripts/install)" >&2
    exit 1
fi
rm -rf "$folder"
mkdir -p "$folder"
: >"$folder/odbc.ini"
ODBCSYSINI=$folder odbcinst -i -d -f "$template" >/dev/null
ODBCSYSINI=$folder odbcinst -q -d
