# Turns the RESULT lines of the benchmark programs into one table of ratios.
# RATIO is MEASURED / AGAINST (medians over alternating rounds; Q1-Q3 the
# quartiles of the per-round ratios).

function t(us) {  # a time in microseconds, readable
    if (us == "") return "-"
    us += 0
    if (us >= 10000) return sprintf("%.2f ms", us / 1000)
    if (us >= 10) return sprintf("%.1f us", us)
    return sprintf("%.2f us", us)
}
function goal(r, limit) { return (r + 0 <= limit ? "ok" : "OVER") " <=" limit }
function row(target, name, ratio, spread, g, a, b, notes) {
    printf "%-6s %-34s %6s %-12s %-11s %-10s %-10s %s\n", target, name, ratio, spread, g, a, b, notes
}

/^RESULT / {
    delete v
    for (i = 2; i <= NF; i++) {
        k = index($i, "=")
        v[substr($i, 1, k - 1)] = substr($i, k + 1)
    }
    c = v["case"]
    n++
    if (c ~ /^upload-/ || c == "settings") {
        name = c == "settings" ? "settings x10, connect each" \
                               : sprintf("upload 1999, batch %s (%s fr)", substr(c, 8), v["frames"])
        notes = sprintf("open-conn %.2f  mech/raw %.2f  comp/mech %.2f  %+.2f us/fr", \
                        v["ratio_persist"], v["ratio_mech"], v["comp_over_mech"], v["extra_us_per_frame"])
        line[n] = sprintf("%s\034%s\034%.3f\034%.3f-%.3f\034%s\034%s\034%s\034%s", v["target"], name, v["ratio"], \
                          v["ratio_q1"], v["ratio_q3"], goal(v["ratio"], 1.05), t(v["comp_us"]), \
                          t(v["raw_us"]), notes)
        if ("ratio_look" in v) {  # against the raw client that makes the component's look
            n++
            line[n] = sprintf("%s\034%s\034%.3f\034%.3f-%.3f\034%s\034%s\034%s\034%s", v["target"], \
                              "  same, raw with the look", v["ratio_look"], v["ratio_look_q1"], \
                              v["ratio_look_q3"], goal(v["ratio_look"], c == "settings" ? 1.10 : 1.05), \
                              t(v["comp_us"]), t(v["look_us"]), "look before frames 2.. and the close")
        }
        if ("ratio_linger" in v) {  # against the raw client that looks and closes as the component does
            n++
            lim = c == "settings" && v["target"] != "linux" ? 1.10 : 1.05
            line[n] = sprintf("%s\034%s\034%.3f\034%.3f-%.3f\034%s\034%s\034%s\034%s", v["target"], \
                              "  same, raw that looks and waits", v["ratio_linger"], v["ratio_linger_q1"], \
                              v["ratio_linger_q3"], goal(v["ratio_linger"], lim), t(v["comp_us"]), \
                              t(v["linger_us"]), sprintf("look before every frame, wait for the end: %+.2f us/%s over raw", \
                              v["linger_extra_us"], c == "settings" ? "connection" : "frame"))
        }
        if ("ratio_table" in v) {  # the same upload against the raw client copying from a record table
            n++
            line[n] = sprintf("%s\034%s\034%.3f\034%.3f-%.3f\034%s\034%s\034%s\034%s", v["target"], \
                              "  same, raw from a record table", v["ratio_table"], v["ratio_table_q1"], \
                              v["ratio_table_q3"], goal(v["ratio_table"], 1.05), t(v["comp_us"]), \
                              t(v["table_us"]), sprintf("table/raw %.3f", v["table_over_raw"]))
        }
    } else if (c ~ /^net-[0-9]/) {
        # The network model: RATIO is the component's share of the upload in per cent.
        d = v["delay_us"] / 1000
        name = sprintf("net %g ms, batch %s (%s fr)", d, substr(c, 5), v["frames"])
        g = "-"
        if (v["delay_us"] == 500) g = (v["share_pct"] + 0 <= (v["target"] == "linux" ? 1 : 2) ? "ok" : "OVER") \
                                      " <=" (v["target"] == "linux" ? 1 : 2) "%"
        notes = sprintf("own %+.1f us/upload", v["own_us"])
        if (v["items"] + 0 < 1999) notes = notes sprintf(" (items 1-%d)", v["items"])
        if ("share_table_pct" in v) notes = notes sprintf("; vs table %+.1f us, %.2f%%", v["own_table_us"], \
                                                          v["share_table_pct"])
        if ("own_linger_us" in v) notes = notes sprintf("; vs linger %+.1f us, %.2f%% (linger-raw %+.1f us)", \
                                                        v["own_linger_us"], v["share_linger_pct"], v["linger_extra_us"])
        if ("own_mech_us" in v) notes = notes sprintf("; vs mech %+.1f us", v["own_mech_us"])
        notes = notes sprintf("; raw %.1f us/fr", v["raw_us_per_frame"])
        line[n] = sprintf("%s\034%s\034%.2f%%\034%.2f..%.2f\034%s\034%s\034%s\034%s", v["target"], name, \
                          v["share_pct"], v["share_q1"], v["share_q3"], g, t(v["comp_us"]), t(v["raw_us"]), notes)
    } else if (c == "net-delay") {
        line[n] = sprintf("%s\034%s\034-\034-\034-\034%s\034%s\034%s", v["target"], \
                          sprintf("ack %g ms after last byte: late", v["delay_us"] / 1000), \
                          t(v["late_med_us"]), t(v["delay_us"]), \
                          sprintf("late p99 %.1f us, max %.1f us, %d acks (spin %d us); bytes seen %.1f us after arrival (p99 %.1f)", \
                                  v["late_p99_us"], v["late_max_us"], v["acks"], v["spin_us"], v["lag_med_us"], \
                                  v["lag_p99_us"]))
    } else if (c ~ /^vscale-/) {
        b = substr(c, 8)
        name = b == "settings" ? "vscale/comp CPU per fr, settings" : "vscale/comp CPU per fr, batch " b
        notes = sprintf("vscale adds %.2f us/fr to a round trip; component %+.2f", \
                        v["scale_extra_us_per_frame"], v["comp_extra_us_per_frame"])
        line[n] = sprintf("%s\034%s\034%.3f\034-\034%s\034%s\034%s\034%s", v["target"], name, v["cpu_ratio"], \
                          goal(v["cpu_ratio"], 1), t(v["scale_cpu_us_per_frame"]), \
                          t(v["comp_cpu_us_per_frame"]), notes)
    } else if (c ~ /^race-/) {
        # How often each race went which way, against one scale: figures, never goals.
        line[n] = sprintf("%s\034%s\034-\034-\034-\034%s\034%s\034%s", v["target"], "race: " v["scale"], \
                          v["zero"] "/" v["uploads"], v["read_all"] "/" v["uploads"], \
                          sprintf("result 0, read all; answered after the component went on %d, resets at the scale %d, split across a pause %d, answers in pieces %d", \
                                  v["late"], v["resets"], v["paused"], v["pieces"]))
    } else if (c == "micro-crc") {
        line[n] = sprintf("%s\034%s\034%.3f\034-\034-\034%s\034%s\034%s", v["target"], \
                          "Crc16 / bitwise, " v["bytes"] " bytes", v["ratio"], t(v["table_ns"] / 1000), \
                          t(v["bitwise_ns"] / 1000), sprintf("table %.0f MB/s, %.2f ns/byte", \
                          v["table_mb_s"], v["ns_per_byte"]))
    } else if (c == "micro-frame655") {
        line[n] = sprintf("%s\034%s\034%.3f\034-\034-\034%s\034%s\034%s", v["target"], "SendItemTable 655 / raw frame", \
                          v["ratio"], t(v["send_us"]), t(v["raw_us"]), \
                          sprintf("build+seal %.0f us: CRC %.0f, names %.0f; frame CRC from the table %.0f ns", \
                                  v["build_us"], v["crc_us"], v["names_us"], v["frame_crc_ns"]))
    } else if (c == "micro-find") {
        line[n] = sprintf("%s\034%s\034-\034-\034-\034%s\034%s\034%s", v["target"], "FindMethod, FindProp: " v["which"], \
                          sprintf("%.1f ns", v["method_ns"]), sprintf("%.1f ns", v["prop_ns"]), \
                          "method, property")
    } else if (c == "memory") {
        line[n] = sprintf("%s\034%s\034-\034-\034-\034%s\034%s\034%s", v["target"], "memory, " v["items"] " items", \
                          v["hwm_kb"] " KB", v["hwm0_kb"] " KB", \
                          sprintf("peak RSS with, without items; per item: heap %.0f B, RSS %.0f B", \
                                  v["heap_per_item"], v["rss_per_item"]))
    } else {
        n--
    }
}

END {
    print ""
    print "Benchmarks: RATIO = MEASURED / AGAINST, medians over alternating rounds (Q1-Q3: quartiles)"
    print "end to end: component (driven like a host) / raw client, both to one minimal peer on 127.0.0.1"
    print "net: the component's own share of the upload (comp - raw) / comp, peer acknowledging after a delay"
    print ""
    row("TARGET", "CASE", "RATIO", "Q1-Q3", "GOAL", "MEASURED", "AGAINST", "NOTES")
    for (i = 1; i <= n; i++) {
        split(line[i], f, "\034")
        row(f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[8])
    }
    if (n == 0) print "(no results)"
}
