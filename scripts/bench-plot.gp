# Draws the benchmark's latency distributions and its scale figure as one PNG, from the
# files that halcyra-bench --data writes (see tools/bench/PlotData.h). The references
# measured in the same run (the bare timer loop, the bare endpoint client) are grey.
# Called by
# scripts/bench with: data (the folder holding one folder per preset), presets (their
# names, one or two, space-separated), out (the PNG) and title (its heading).
dashes(i) = i == 1 ? 1 : 2
file(preset, name) = data . "/" . preset . "/" . name . ".txt"
present(f) = int(system("test -s '" . f . "' && echo 1 || echo 0"))

set terminal pngcairo size 1600,1100 font ",11"
set output out
set multiplot layout 2,2 title title font ",14"
set grid
set key top right

# Each part of a latency as the fraction of periods (or packets) at least that late:
# the median is where a curve crosses 0.5, the 99th percentile where it crosses 0.01.
set logscale xy
set xrange [0.001:20]
set yrange [0.0005:1.2]
set format x "%g"
set xlabel "latency (ms)"
set ylabel "fraction at least this late"
parts = "filter source end_to_end"
part_title(j) = j == 1 ? "filter's share" : j == 2 ? "source's lateness" : "end to end"
part_colour(j) = j == 1 ? "#1f77b4" : j == 2 ? "#ff7f0e" : "#000000"
routes = "device_class device_short"
route_title(k) = k == 1 ? "end to end, device class, 10 ms buffers" : "end to end, device class, 3 ms buffers"
route_colour(k) = k == 1 ? "#2ca02c" : "#9467bd"
reference_colour = "#888888"

do for [figure in "paced device"] {
    if (figure eq "paced") {
        set title "Paced test signal, 10 ms periods: from each period's deadline -> ring write -> sink's Receive"
    } else {
        set title "Capture endpoint: from the packet's position stamp (taken when available) -> ring write -> Receive"
        # Below the curves, which start at a tenth of a millisecond.
        set key bottom left Left reverse
    }
    available = 0
    do for [i = 1:words(presets)] {
        do for [j = 1:3] {
            available = available + present(file(word(presets, i), figure . "_" . word(parts, j)))
        }
    }
    if (available == 0) {
        set label 1 "not measured" at graph 0.5, 0.5 center
        plot NaN notitle
        unset label 1
    } else {
        if (figure eq "paced") {
            plot for [i = 1:words(presets)] for [j = 1:3] file(word(presets, i), figure . "_" . word(parts, j)) \
                    using 1:2 with steps lw 2 dt dashes(i) lc rgb part_colour(j) \
                    title part_title(j) . ", " . word(presets, i), \
                 for [i = 1:words(presets)] file(word(presets, i), "timer_loop") \
                    using 1:2 with steps lw 3 dt dashes(i) lc rgb reference_colour \
                    title "reference: bare timer loop's lateness, " . word(presets, i)
        } else {
            # The capture-device class's routes end to end beside the filter's three parts.
            plot for [i = 1:words(presets)] for [j = 1:3] file(word(presets, i), figure . "_" . word(parts, j)) \
                    using 1:2 with steps lw 2 dt dashes(i) lc rgb part_colour(j) \
                    title part_title(j) . ", " . word(presets, i), \
                 for [i = 1:words(presets)] for [k = 1:2] file(word(presets, i), word(routes, k) . "_end_to_end") \
                    using 1:2 with steps lw 2 dt dashes(i) lc rgb route_colour(k) \
                    title route_title(k) . ", " . word(presets, i), \
                 for [i = 1:words(presets)] file(word(presets, i), "device_client") \
                    using 1:2 with steps lw 3 dt dashes(i) lc rgb reference_colour \
                    title "reference: bare client, stamp -> GetBuffer, " . word(presets, i)
        }
    }
}

set key noreverse Right
unset logscale y
set logscale x 2
set xrange [0.7:23]
set xtics ("1" 1, "16" 16)
set xlabel "paced captures at once in one process"
set autoscale y
set yrange [0:*]
offset(i) = i == 1 ? 0.93 : 1.07
point(i) = i == 1 ? 7 : 5

# Each window's figure; the bare timer loop's CPU, measured in the same run, as a line.
timer_cpu(i) = real(system("sed -n 2p '" . file(word(presets, i), "timer_loop_cpu") . "' 2>/dev/null || echo 0"))
set title "CPU per second of audio, per capture, the runtime server's share included (each window)"
set key bottom right
set ylabel "ms of CPU per second of audio"
plot for [i = 1:words(presets)] file(word(presets, i), "scale") using ($1 * offset(i)):($3 * 1000) \
        with points pt point(i) ps 1.5 lc rgb "#2ca02c" title word(presets, i), \
     for [i = 1:words(presets)] timer_cpu(i) * 1000 with lines lw 2 dt dashes(i) lc rgb reference_colour \
        title "reference: bare timer loop, " . word(presets, i)

set title "Each capture's 99th percentile latency (end to end, and the filter's share)"
set ylabel "ms"
plot for [i = 1:words(presets)] file(word(presets, i), "scale") using ($1 * offset(i)):4 \
        with points pt point(i) lc rgb "#000000" title "end to end, " . word(presets, i), \
     for [i = 1:words(presets)] file(word(presets, i), "scale") using ($1 * offset(i)):5 \
        with points pt point(i) lc rgb "#1f77b4" title "filter's share, " . word(presets, i)

unset multiplot
