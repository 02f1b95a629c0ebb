# The seven towns of towns.csv as R writes them, into the folder given.
args <- commandArgs(trailingOnly = TRUE)
here <- dirname(sub("^--file=", "", grep("^--file=", commandArgs(), value = TRUE)))
out <- args[1]
towns <- read.csv(file.path(here, "towns.csv"), row.names = 1)
write.csv(towns, file.path(out, "r_write_csv.csv"))
write.csv2(towns, file.path(out, "r_write_csv2.csv"))
write.table(towns, file.path(out, "r_write_table.txt"))
write.csv(towns, file.path(out, "r_no_row_names.csv"), row.names = FALSE)
