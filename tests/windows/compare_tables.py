#!/usr/bin/env python3
"""Compares the tables of two networks record by record: every installation folder of the first (the
head office and the representatives' installations, each with dados/*.tps) against the one of the same name
in the second. Both must hold the same table files, each with the same tables and schema, and the same
records in any order, apart from the fields named with --ignore TABLE.FIELD (fields that hold the moment of
a run). Prints one line per difference (at most a few records of each table) and exits with 1 when there
was any."""
import argparse
import collections
import pathlib
import sqlite3
import sys


def open_readonly(path):
    # immutable: read as it lies, with no lock or shared-memory file left beside it
    return sqlite3.connect(f"file:{path}?mode=ro&immutable=1", uri=True)


def tables(db):
    return {name: sql for name, sql in db.execute(
        "SELECT name, sql FROM sqlite_master WHERE type IN ('table', 'index') AND name NOT LIKE 'sqlite_%'")}


def records(db, table, ignored):
    columns = [row[1] for row in db.execute(f'PRAGMA table_info("{table}")')]
    kept = [c for c in columns if f"{table}.{c}".upper() not in ignored]
    rows = db.execute(f'SELECT {", ".join(chr(34) + c + chr(34) for c in kept)} FROM "{table}"').fetchall()
    return kept, collections.Counter(rows)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("first", type=pathlib.Path)
    parser.add_argument("second", type=pathlib.Path)
    parser.add_argument("--ignore", action="append", default=[], metavar="TABLE.FIELD")
    args = parser.parse_args()
    ignored = {name.upper() for name in args.ignore}
    differences = 0
    compared = 0

    def differ(text):
        nonlocal differences
        differences += 1
        print(text)

    installations = sorted(p.parent.name for p in args.first.glob("*/dados"))
    if not installations:
        differ(f"{args.first}: no installation")
    for name in installations:
        first_files = sorted(p.name for p in (args.first / name / "dados").glob("*.tps"))
        second_files = sorted(p.name for p in (args.second / name / "dados").glob("*.tps"))
        if first_files != second_files:
            differ(f"{name}: table files {first_files} against {second_files}")
        for file in sorted(set(first_files) & set(second_files)):
            a = open_readonly(args.first / name / "dados" / file)
            b = open_readonly(args.second / name / "dados" / file)
            schema_a, schema_b = tables(a), tables(b)
            if schema_a != schema_b:
                differ(f"{name}/dados/{file}: the schema differs")
                continue
            for table in sorted(t for t, sql in schema_a.items() if sql and sql.upper().startswith("CREATE TABLE")):
                columns, rows_a = records(a, table, ignored)
                _, rows_b = records(b, table, ignored)
                compared += sum(rows_a.values())
                if rows_a == rows_b:
                    continue
                only_a, only_b = rows_a - rows_b, rows_b - rows_a
                differ(f"{name}/dados/{file} {table}: {sum(only_a.values())} record(s) only in the first, "
                       f"{sum(only_b.values())} only in the second; fields {', '.join(columns)}")
                for row in list(only_a)[:3]:
                    print(f"   first:  {row}")
                for row in list(only_b)[:3]:
                    print(f"   second: {row}")
    if differences == 0:
        print(f"The same records in both networks: {compared} records of {len(installations)} installations.")
    return 1 if differences else 0


if __name__ == "__main__":
    sys.exit(main())
