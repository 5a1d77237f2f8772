"""The end-to-end cases' runner: reading a case (case_format), what every
kind of case shares (common), and one module per place a case runs
(script_run, wine_run with receivers, machine_run, installer_run). The case
format is told in ../FORMAT.md."""
