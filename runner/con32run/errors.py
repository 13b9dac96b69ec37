"""What keeps con32-run from doing what it was asked, one kind of error for each: RunnerError
is any of them (an option, a file, a folder or a scenario it cannot use), its message saying
where and why; the kinds below it say whose fault it is where a caller needs to know."""


class RunnerError(Exception):
    """Something con32-run cannot use or do: the message says where and why."""


class ScenarioError(RunnerError):
    """A scenario file (or a text of one) that does not parse or cannot be run as written: the
    message names the file and line."""
