"""The journal of a batch: one JSON line for each pair the batch runs (what it is, by content)
and one for each run as it finishes (its verdict, with all a report needs), appended and
flushed at once, in the work folder. Every report is written from it: after the batch, after
a batch that was stopped, from a batch resumed (--resume), and from the journals of several
machines (--merge). A runner killed outright loses at most the runs it had in progress."""

import json
import os
import threading
from pathlib import Path
from typing import Any, Dict, Iterable, List, Optional, Tuple

from .errors import RunnerError
from .cells import differing
from .results import Result, Results, Run, ScenarioFacts


JOURNAL = "con32-run.journal"
FORMAT = 2  # 2: a run holds the cells where its screens differ
READ_FORMATS = (1, 2)  # a run of 1 gets its differing cells worked out when it is read


def identity(result: Result) -> str:
    """What a pair is across a batch's journals: its program (by its name in the table, else its
    path) and its scenario's name."""
    return f"{result.label or result.program}\t{result.scenario.name}"


def pair_record(result: Result, program_key: str, scenario_key: str) -> Dict[str, Any]:
    s = result.scenario
    return {"kind": "pair", "id": identity(result), "order": result.order, "label": result.label,
            "program": str(result.program),
            "program_key": program_key, "scenario_key": scenario_key, "runs_wanted": result.runs_wanted,
            "scenario": {"name": s.name, "path": str(s.path), "points": s.points, "size": list(s.size),
                         "repeat": s.repeat}}


class Journal:
    """A batch's journal, appended to by the batch's threads."""

    def __init__(self, folder: Path):
        self.path = folder / JOURNAL
        self.lock = threading.Lock()

    def append(self, records: Iterable[Dict[str, Any]]) -> None:
        """Appends records, each a line, on disk before this returns."""
        text = "".join(json.dumps(r, ensure_ascii=False) + "\n" for r in records)
        with self.lock:
            try:
                with open(self.path, "a", encoding="utf-8") as f:
                    f.write(text)
                    f.flush()
                    os.fsync(f.fileno())
            except OSError as problem:
                raise RunnerError(f"{self.path}: cannot write the journal: {problem.strerror}") from None

    def begin(self, pairs: List[Tuple[Result, str, str]], batch_pairs: int, shard: Tuple[int, int]) -> None:
        """Notes a batch (or a part of one, a shard I of N, or a resumption) and its pairs."""
        self.append([{"kind": "batch", "format": FORMAT, "pairs": batch_pairs, "shard": list(shard)}] +
                    [pair_record(r, pk, sk) for r, pk, sk in pairs])

    def ran(self, result: Result, index: int, run: Run, program_key: str, scenario_key: str) -> None:
        self.append([{"kind": "run", "id": identity(result), "run": index, "program_key": program_key,
                      "scenario_key": scenario_key, "updated": result.updated, "data": run.to_json()}])

    def read(self) -> "Contents":
        return Contents.read([self.path])


class Contents:
    """What journals hold: the pairs, each with the runs that finished for it as it is now."""

    def __init__(self):
        self.pairs: Dict[str, Dict[str, Any]] = {}  # by identity
        self.runs: Dict[str, Dict[int, Dict[str, Any]]] = {}
        self.batches: List[Dict[str, Any]] = []

    @classmethod
    def read(cls, paths: List[Path]) -> "Contents":
        contents = cls()
        for path in paths:
            try:
                with open(path, encoding="utf-8") as f:
                    lines = f.readlines()
            except OSError as problem:
                raise RunnerError(f"{path}: cannot read the journal: {problem.strerror}") from None
            records = []
            for number, line in enumerate(lines, 1):
                try:
                    records.append(json.loads(line))
                except ValueError:
                    if number == len(lines):
                        continue  # the last line of a runner killed while it wrote it
                    raise RunnerError(f"{path}:{number}: not a line of a con32-run journal") from None
            contents.add(records, path)
        return contents

    def add(self, records: List[Dict[str, Any]], path: Path) -> None:
        for r in records:
            kind = r.get("kind")
            if kind == "batch":
                if r.get("format") not in READ_FORMATS:
                    raise RunnerError(f"{path}: a journal of another version of con32-run")
                self.batches.append(r)
            elif kind == "pair":
                old = self.pairs.get(r["id"])
                if old is None or (old["program_key"], old["scenario_key"]) != (r["program_key"], r["scenario_key"]):
                    self.runs.pop(r["id"], None)  # what changed is run again
                self.pairs[r["id"]] = r
            elif kind == "run":
                pair = self.pairs.get(r["id"])
                if pair and (pair["program_key"], pair["scenario_key"]) == (r["program_key"], r["scenario_key"]):
                    self.runs.setdefault(r["id"], {})[r["run"]] = r

    def finished(self, result: Result, program_key: str, scenario_key: str) -> Dict[int, Run]:
        """The runs of a pair that finished for it as it is now (by the content of its program
        and scenario)."""
        key = identity(result)
        pair = self.pairs.get(key)
        if not pair or (pair["program_key"], pair["scenario_key"]) != (program_key, scenario_key):
            return {}
        return {k: kept_run(r["data"], pair) for k, r in self.runs.get(key, {}).items()}

    def missing_shards(self) -> List[str]:
        """The parts of a batch split across machines (I/N) of which no journal was given."""
        count = {tuple(b["shard"])[1] for b in self.batches}
        if len(count) != 1:
            return [] if not count else ["journals of batches split in different ways"]
        n = count.pop()
        have = {tuple(b["shard"])[0] for b in self.batches}
        return [f"{i}/{n}" for i in range(1, n + 1) if i not in have]

    def results(self) -> Results:
        out = []
        for key, p in self.pairs.items():
            s = p["scenario"]
            facts = ScenarioFacts(s["name"], Path(s["path"]), s["points"], tuple(s["size"]), s["repeat"])
            runs = self.runs.get(key, {})
            kept = [kept_run(runs[k]["data"], p) for k in sorted(runs)]
            updated = next((runs[k]["updated"] for k in sorted(runs)), [])
            out.append(Result(p["order"], Path(p["program"]), p["label"], facts, kept, p["runs_wanted"], updated))
        return Results(out)


def journal_in(folder: Path) -> Optional[Path]:
    path = folder / JOURNAL
    return path if path.is_file() else None


def kept_run(data: Dict[str, Any], pair: Dict[str, Any]) -> Run:
    """A run as the journal kept it; one of an earlier format, with the cells where its screens
    differ worked out from them as the run was judged."""
    run = Run.from_json(data)
    if "differing" not in data:
        run.differing = differing(tuple(pair["scenario"]["size"]), run)
    return run
