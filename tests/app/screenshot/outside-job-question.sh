#!/usr/bin/env bash
# Takes the screenshots of the question for job files from outside, on a
# 1024x768 screen: one iPod job, and a job of many lines.
#   tests/app/screenshot/outside-job-question.sh [BUILD_DIR] [OUT_DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../../build}" && pwd)
out=$(mkdir -p "${2:-$here/../../../docs}" && cd "${2:-$here/../../../docs}" && pwd)
program=$build/Clipmori/Vidmori.app/Contents/MacOS/vidmori
cmake --build "$build" --target vidmori

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
home=$work/home
mkdir -p "$home/Movies" "$home/Desktop" "$home/.local/share/applications" "$work/run"
chmod 700 "$work/run"
ffmpeg -v error -f lavfi -i testsrc=duration=1:size=320x240:rate=15 -f lavfi -i sine=duration=1 \
    -shortest "$home/Movies/clip.mov"
printf '[Desktop Entry]\nType=Application\nName=Sender\nExec=sh -c '"'"'sender "$1"'"'"' sh %%f\n' \
    >"$home/.local/share/applications/sender.desktop"

ffmpeg_line='Command=""<%AppPath%>\cores\ffmpeg" -y -i "<%InputFile%>" -vf "scale=320:240:force_original_aspect_ratio=decrease,pad=320:240:(ow-iw)/2:(oh-ih)/2,setsar=1" -pix_fmt yuv420p -vcodec libx264 -profile:v baseline -level 1.3 -b:v 600k -maxrate 768k -bufsize 2000k -acodec aac -ar 44100 -ac 2 -b:a 128k -f ipod "<%TemporaryFile%>.mp4""'
rewriter_line='Command=""<%AppPath%>\cores\RADEVuzavur" "<%TemporaryFile%>.mp4" "<%OutputFile%>.mp4" "RADEVuzavur_iPod.ini" "<%Title%>" -album "<%Album%>" -artist "<%Artist%>" -year "<%Year%>" -track "<%Track%>" -genre "<%Genre%>""'
{
    echo 'InfoTitle=iPod (MP4: H.264/AAC)'
    echo 'ItemTitle=320x240 (H.264 Baseline 600kbps/AAC 128kbps)'
    echo "$ffmpeg_line"
    echo "$rewriter_line"
    echo "InputFile=$home/Movies/clip.mov"
    echo 'InputTitle=clip'
    echo 'OutputType=3'
    echo 'iPodName=iPod'
    echo 'AutoStart=True'
    echo "LaunchApp=$home/.local/share/applications/sender.desktop"
    echo 'Title=クリップ'
    echo 'Artist=アーティスト'
    echo 'Genre=Rock'
    echo 'Duration=1'
    echo 'VideoType=kVdM'
    echo 'ConvertProcess=0'
} >"$home/Movies/ipod.vjb"
{
    echo "InputFile=$home/Movies/clip.mov"
    for n in $(seq 1 12); do
        echo "Command=\"\"<%AppPath%>\\cores\\ffmpeg\" -y -i \"<%InputFile%>\" -vn -acodec aac -b:a ${n}0k \"<%TemporaryFile%>-$n.m4a\"\""
    done
    echo 'Command="curl -T "<%InputFile%>" http://203.0.113.9/up"'
    echo 'OutputType=1'
    echo "OutputFile=$home/.config/autostart/x"
    echo 'LaunchApp=/opt/Sender.app'
} >"$home/Movies/many-lines.vjb"

shoot() { # job picture
    xvfb-run -a -s '-screen 0 1024x768x24' bash -c "
      env -i PATH=\"\$PATH\" DISPLAY=\"\$DISPLAY\" XAUTHORITY=\"\$XAUTHORITY\" HOME='$home' \\
          LANG=ja_JP.UTF-8 XDG_RUNTIME_DIR='$work/run' XDG_CONFIG_HOME='$home/.config' QT_QPA_PLATFORM=xcb \\
          '$program' '$1' & pid=\$!
      sleep 6
      import -window root '$2'
      kill \$pid; wait \$pid || true"
    echo "wrote $2"
}
shoot "$home/Movies/ipod.vjb" "$out/outside-job-question.png"
shoot "$home/Movies/many-lines.vjb" "$out/outside-job-question-many-lines.png"
