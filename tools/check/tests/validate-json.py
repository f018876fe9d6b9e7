#!/usr/bin/env python3
"""Validates JSON documents against a JSON Schema (the draft the schema names).

    validate-json.py SCHEMA DOCUMENT...

Exit status 0 when every document is valid; 1 with each error otherwise."""
import json
import sys

import jsonschema


def main(argv):
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8") as f:
        schema = json.load(f)
    validator_class = jsonschema.validators.validator_for(schema)
    validator_class.check_schema(schema)
    validator = validator_class(schema)
    failures = 0
    for path in argv[2:]:
        with open(path, encoding="utf-8") as f:
            document = json.load(f)
        errors = sorted(validator.iter_errors(document), key=lambda e: list(e.absolute_path))
        for error in errors[:20]:
            where = "/".join(str(p) for p in error.absolute_path)
            print(f"FAIL  {path}: at /{where}: {error.message[:300]}")
        if errors:
            failures += 1
        else:
            print(f"ok    {path}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
