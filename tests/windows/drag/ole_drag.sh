# Sourced by the Wine drag tests (bash, after wine_env_load):
#   ole_drag DRAG_SOURCE.exe SCRATCH TO_X TO_Y PATH...
# starts the drag source in the top-left corner of the screen (Xvfb has no
# window manager: it must not lie under the window it drags onto), offering
# the Windows PATHs as CF_HDROP, presses the button on it, moves the pointer
# in steps to screen point TO_X,TO_Y and lets go. Prints the drag's end
# ("copy", "none", "cancel", ...) or "lost" when the source never reported one.
ole_drag() {
  local source=$1 scratch=$2 to_x=$3 to_y=$4
  shift 4
  printf '%s\n' "$@" >"$scratch/drag-list.txt"
  : >"$scratch/drag-out.txt"
  "$WINE64" "$source" 10 10 "$(wine_env_windows_path "$scratch/drag-list.txt")" >"$scratch/drag-out.txt" 2>&1 &
  local pid=$! i
  for i in $(seq 200); do
    grep -q '^ready' "$scratch/drag-out.txt" && break
    sleep 0.1
  done
  xdotool mousemove 50 40
  sleep 0.3
  xdotool mousedown 1
  sleep 0.3
  # Wine's drag loop follows the pointer from motion to motion.
  local step x y
  for step in 1 2 3 4 5 6 7 8; do
    x=$((50 + (to_x - 50) * step / 8))
    y=$((40 + (to_y - 40) * step / 8))
    xdotool mousemove "$x" "$y"
    sleep 0.15
  done
  sleep 0.3
  xdotool mouseup 1
  for i in $(seq 100); do
    grep -q '^end' "$scratch/drag-out.txt" && break
    sleep 0.1
  done
  local result
  result=$(tr -d '\r' <"$scratch/drag-out.txt" | sed -n 's/^end //p')
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  echo "${result:-lost}"
}
