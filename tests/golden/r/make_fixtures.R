# Writes three data files as R writes them, and the link levels that R's
# hclust gives on the standardised data, for data_file_test.  Run once
# with Rscript make_fixtures.R in this folder; the test needs no R.
states <- c("North Carolina", "South Carolina", "New Hampshire", "West Virginia",
            "Massachusetts", "Connecticut", "Pennsylvania", "Rhode Island",
            "New Jersey", "Mississippi", "Louisiana", "Washington")
data <- USArrests[states, ]
write.csv(data, "states.csv")
write.table(data, "states.txt")
write.table(data, "states.tsv", sep = "\t", quote = FALSE)

z <- scale(data)
metrics <- c("manhattan", "euclidean", "maximum")
# Method codes of grovan and the hclust method with the same update:
# 3 averages the two dissimilarities plainly (mcquitty), 4 weights them by
# the cluster sizes (average); Ward's method works on squared distances.
methods <- list(c(1, "single"), c(2, "complete"), c(3, "mcquitty"), c(4, "average"))
lines <- character()
for (m in methods) {
  for (k in 1:3) {
    h <- hclust(dist(z, method = metrics[k]), method = m[2])
    lines <- c(lines, paste(m[1], k, paste(sprintf("%.9g", sort(h$height)), collapse = " ")))
  }
}
h <- hclust(dist(z)^2, method = "ward.D")
lines <- c(lines, paste(7, 2, paste(sprintf("%.9g", sort(h$height)), collapse = " ")))
writeLines(lines, "levels.txt")
