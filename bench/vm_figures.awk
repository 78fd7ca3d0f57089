# Shared by the benchmarks that run in the test machine: reads "VMBENCH METHOD key=value ..."
# lines into v[METHOD, key] (the values of every run, blank-separated) and order[1..n] (the
# methods as they first came); median() gives the median of such a list.
function median(list, n,   a, i, j, t) {
    n = split(list, a, " ")
    for (i = 1; i <= n; i++) for (j = i + 1; j <= n; j++) if (a[j] + 0 < a[i] + 0) { t = a[i]; a[i] = a[j]; a[j] = t }
    return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2
}
{
    m = $2
    for (i = 3; i <= NF; i++) { split($i, kv, "="); v[m, kv[1]] = v[m, kv[1]] " " kv[2] }
    if (!(m in seen)) { seen[m] = 1; order[++n] = m }
}
