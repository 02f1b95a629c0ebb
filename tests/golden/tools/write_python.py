# The seven towns of towns.csv as pandas and numpy write them, into the
# folder given.
import os
import sys

import numpy
import pandas

here = os.path.dirname(os.path.abspath(__file__))
out = sys.argv[1]
towns = pandas.read_csv(os.path.join(here, "towns.csv"))
path = lambda name: os.path.join(out, name)
towns.set_index("town").to_csv(path("pandas_index.csv"))
towns.to_csv(path("pandas_no_index.csv"), index=False)
towns.set_index("town").to_csv(path("pandas_semicolon.csv"), sep=";", decimal=",")
towns.to_csv(path("pandas_utf16_tabs.txt"), sep="\t", index=False, encoding="utf-16")
try:
    towns.to_csv(path("pandas_cr_only.csv"), index=False, lineterminator="\r")
except TypeError:  # pandas before 1.5 spells it line_terminator
    towns.to_csv(path("pandas_cr_only.csv"), index=False, line_terminator="\r")
numpy.savetxt(path("numpy_savetxt.txt"), towns[["rain", "alt", "dens"]].to_numpy())
