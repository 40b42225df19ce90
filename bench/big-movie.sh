# Sourced by the container-tool benchmarks: makes (or reuses) a 1 GiB MP4 at $movie
# in $work, prints its size and reads it into the page cache, for both sides alike.
movie=$work/big.mp4
if [ ! -s "$movie" ]; then
    echo "making a 1 GiB movie in $work ..."
    ffmpeg -nostdin -v error -y -f lavfi -i testsrc=size=640x480:rate=30 -f lavfi -i sine=sample_rate=48000 \
        -t 20 -c:v mpeg4 -b:v 16M -c:a aac -b:a 128k -ac 2 -f mp4 "$work/clip.mp4"
    clip=$(stat -c %s "$work/clip.mp4")
    loops=$(( (1073741824 + clip - 1) / clip - 1 ))
    ffmpeg -nostdin -v error -y -stream_loop "$loops" -i "$work/clip.mp4" -map 0 -c copy -f mp4 "$movie"
    rm -f "$work/clip.mp4"
fi
size=$(stat -c %s "$movie")
echo "movie: $size bytes"
cat "$movie" > /dev/null
