# Sourced by the benchmarks: makes (or reuses) at $long in $work a 12-hour movie
# with one chunk per sample (a 10-minute 64x64 1 fps movie with 32 kbit/s AAC,
# looped with -stream_loop and re-chunked by bench/one-chunk-per-sample.py:
# movie record last, media untouched), about 1.9 million samples.
long=$work/long.mp4
if [ ! -s "$long" ]; then
    echo "making a 12-hour movie with one chunk per sample in $work ..."
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=64x64:rate=1 -f lavfi -i sine=sample_rate=44100 \
        -t 600 -c:v mpeg4 -c:a aac -b:a 32k -f mp4 "$work/clip10.mp4"
    ffmpeg -nostdin -v error -y -stream_loop 71 -i "$work/clip10.mp4" -map 0 -c copy -f mp4 "$work/long-chunked.mp4"
    python3 "$here/one-chunk-per-sample.py" "$work/long-chunked.mp4" "$long"
    rm -f "$work/clip10.mp4" "$work/long-chunked.mp4"
fi
