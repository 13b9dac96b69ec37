"""What keeps a large batch whole and readable: the journal gives back every verdict a report
needs, also from a runner killed while it wrote; a pair changed since its runs is run again;
shards split a batch into parts that together are the whole; a difference stays short however
long the output; the status line counts the runs."""
import io
import json
import unittest
from pathlib import Path

from tests.batch_fixture import LONG_OUTPUT, Batch
from tests.scratch import scratch
from con32run.batch import shard
from con32run.differences import MOST_CHANGED, show_difference
from con32run.journal import JOURNAL, Contents, Journal
from con32run.patterns import row_line
from con32run.progress import Progress
from con32run.reporters import junit, records, table
from con32run.results import Results
from con32run.errors import RunnerError


def journaled(results: Results, folder: Path, keys=("p", "s"), runs=None) -> Journal:
    """Results written into a journal as a batch writes them: the pairs, then each run."""
    journal = Journal(folder)
    journal.begin([(r, *keys) for r in results], len(results), (1, 1))
    for r in results:
        for k, run in enumerate(r.runs if runs is None else r.runs[:runs]):
            journal.ran(r, k, run, *keys)
    return journal


class TheJournal(unittest.TestCase):
    def setUp(self):
        self.batch = Batch()

    def tearDown(self):
        self.batch.remove()

    def test_the_reports_from_the_journal_are_the_reports_of_the_batch(self):
        again = journaled(self.batch.results, scratch()).read().results()
        self.assertEqual(records.document(again), records.document(self.batch.results))
        self.assertEqual(table.rows(again), table.rows(self.batch.results))
        self.assertEqual(junit.document(again).attrib, junit.document(self.batch.results).attrib)
        hostile = next(r for r in again if r.label == "hostile" and r.scenario.name == "piped")
        self.assertEqual((hostile.runs[0].output_size, len(hostile.runs[0].output)), (len(LONG_OUTPUT), 4096))

    def test_a_journal_of_the_format_before_gives_the_same_differing_cells(self):
        """Runs journaled before the cells where screens differ were kept with them (format 1)
        read back with those cells worked out, so that a batch begun before an upgrade resumes
        and merges after it; a format no con32-run wrote is refused."""
        journal = journaled(self.batch.results, scratch())
        records = [json.loads(line) for line in journal.path.read_text().splitlines()]
        for record in records:
            if record["kind"] == "batch":
                record["format"] = 1
            if record["kind"] == "run":
                del record["data"]["differing"]
        journal.path.write_text("".join(json.dumps(r) + "\n" for r in records))
        again = journal.read().results()
        marked = [run.differing for r in again for run in r.runs]
        self.assertEqual(marked, [run.differing for r in self.batch.results for run in r.runs])
        self.assertTrue(any(marked))
        journal.path.write_text(journal.path.read_text().replace('"format": 1', '"format": 7'))
        with self.assertRaises(RunnerError):
            journal.read()

    def test_a_line_cut_off_by_a_runner_killed_outright_is_passed_over(self):
        folder = scratch()
        journal = journaled(self.batch.results, folder)
        text = journal.path.read_text()
        journal.path.write_text(text + text.splitlines()[-1][:40])
        self.assertEqual(len(journal.read().results()), len(self.batch.results))
        journal.path.write_text("not json\n" + text)
        with self.assertRaises(RunnerError) as refused:
            journal.read()
        self.assertIn(f"{JOURNAL}:1: not a line of a con32-run journal", str(refused.exception))

    def test_runs_of_a_program_or_scenario_that_changed_since_do_not_count(self):
        folder = scratch()
        journaled(self.batch.results, folder)
        result = self.batch.result("right", "greeting")
        cases = [(("p", "s"), 1), (("p2", "s"), 0), (("p", "s2"), 0)]  # (keys now, runs that count)
        for keys, count in cases:
            with self.subTest(keys):
                self.assertEqual(len(Journal(folder).read().finished(result, *keys)), count)
        # A batch begun again with a changed program: its old runs go, the others stay.
        changed = Journal(folder)
        changed.begin([(result, "p2", "s")], 1, (1, 1))
        again = changed.read().results()
        self.assertEqual(len(next(r for r in again if r.label == "right" and r.scenario.name == "greeting").runs), 0)
        self.assertEqual(len(next(r for r in again if r.label == "right" and r.scenario.name == "piped").runs), 1)

    def test_a_stopped_batch_says_how_much_ran(self):
        contents = journaled(self.batch.results, scratch(), runs=1).read()
        results = contents.results()
        self.assertEqual(results.incomplete(), "incomplete: 12 of 20 runs")  # the colours scenario runs 3 times
        self.assertEqual(results.summary(), "2 passed, 6 failed (incomplete: 12 of 20 runs)")
        colours = [r for r in results if r.scenario.name == "colours"]
        self.assertEqual({r.cell() for r in colours}, {"not run"})
        self.assertEqual(table.rows(results)[1], ["right", "pass", "pass", "not run", "2/3", "3/3.5"])
        doc = records.document(results)
        self.assertEqual(doc["incomplete"], "incomplete: 12 of 20 runs")
        self.assertEqual({r["verdict"] for r in doc["records"] if r["scenario"] == "colours"}, {"not run"})
        skipped = [c for c in junit.document(results).iter("testcase") if c.find("skipped") is not None]
        self.assertEqual(len(skipped), 4)


class Shards(unittest.TestCase):
    def test_the_parts_of_a_batch_are_the_whole_and_the_same_everywhere(self):
        for count in (0, 1, 7, 10, 200):
            pairs = list(range(count))
            for parts in (1, 2, 3, 4, 7):
                with self.subTest(pairs=count, parts=parts):
                    shares = [shard(pairs, k, parts) for k in range(1, parts + 1)]
                    self.assertEqual(sum(shares, []), pairs)  # all of them, each once, in order
                    self.assertLessEqual(max(map(len, shares)) - min(map(len, shares)), 1)
                    self.assertEqual(shares, [shard(list(range(count)), k, parts) for k in range(1, parts + 1)])

    def test_merging_refuses_journals_that_lack_a_part(self):
        batch = Batch()
        try:
            folders = []
            for part in (1, 3):
                folder = scratch()
                journal = Journal(folder)
                journal.begin([(r, "p", "s") for r in batch.results], 36, (part, 3))
                folders.append(journal.path)
            self.assertEqual(Contents.read(folders).missing_shards(), ["2/3"])
        finally:
            batch.remove()


class Bounded(unittest.TestCase):
    def test_a_difference_shows_the_first_lines_that_differ_and_how_many_more(self):
        actual = [f"line {k}\n" for k in range(100000)] + ["x" * 100000]
        expected = [row_line("Name? Hello, Ada!", "x", True)]
        shown = show_difference("the output (lines from 1)", expected, actual, actual, 1)
        self.assertLess(sum(len(line) for line in shown), 10000)
        self.assertEqual(shown[-1], f"       ... {100002 - MOST_CHANGED} more lines differ")
        self.assertEqual(sum(1 for line in shown if line[:1] in "-+"), MOST_CHANGED)
        long = show_difference("the screen", [row_line("a", "x", False)], ["b" * 2000], ["b" * 2000], 0)
        self.assertTrue(long[-1].endswith(" ... (1500 more characters)"), long[-1][-40:])


class Terminal(io.StringIO):
    def isatty(self):
        return True


class Status(unittest.TestCase):
    def test_a_terminal_gets_one_line_redrawn_and_other_output_plain_lines(self):
        cases = [  # (stream, quiet, what it shows)
            (Terminal(), False, ["\r\x1b[K[0/4 runs]", "PASS a\n", "[1/4 runs] 1 passed, 0 failed"]),
            (io.StringIO(), False, ["PASS a\n"]),
            (io.StringIO(), True, []),
        ]
        for stream, quiet, shown in cases:
            with self.subTest(terminal=stream.isatty(), quiet=quiet):
                progress = Progress(stream, quiet)
                progress.begin(4, 0)
                progress.run_finished()
                progress.pair_done(True, ["PASS a"])
                progress.end()
                text = stream.getvalue()
                for part in shown:
                    self.assertIn(part, text)
                self.assertEqual("[" in text, stream.isatty())
                if not shown:
                    self.assertEqual(text, "")
                if stream.isatty():
                    self.assertTrue(text.endswith("\r\x1b[K"))  # the status line goes at the end


if __name__ == "__main__":
    unittest.main()
