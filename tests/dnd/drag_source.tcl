# A stand-alone drag source for the real drag tests, run as
#   wish drag_source.tcl X Y MODE URI...
# It shows a small window at root position X,Y and offers the given items as
# DND_Files when a drag starts on it. Every URI arrives percent-encoded
# (plain ASCII, so no command-line encoding can bend it). MODE says how the
# drag offers them:
#   uri   as they are, the way a file manager offers files
#   plain decoded to plain UTF-8 paths, the way a Tk program using tkdnd
#         offers them (tkdnd then adds "file://" without escaping anything)
# It prints "ready" once its window is on the screen and "end ACTION" when
# the drag is over, then exits.
package require tkdnd

lassign $argv x y mode
set items [lrange $argv 3 end]
if {$mode eq "plain"} {
  set decoded {}
  foreach uri $items {
    regsub {^file://} $uri {} path
    lappend decoded [encoding convertfrom utf-8 [tkdnd::urn_unquote $path]]
  }
  set items $decoded
}

wm overrideredirect . 1
wm geometry . 80x60+$x+$y
label .source -text drag -background orange
pack .source -fill both -expand 1
tkdnd::drag_source register .source DND_Files
bind .source <<DragInitCmd>> {list copy DND_Files $::items}
# The binding's result must be empty: tkdnd would take anything else for a
# further drag to start.
proc finished {action} {
  puts "end $action"
  flush stdout
  after idle exit
  return
}
bind .source <<DragEndCmd>> {finished %A}
tkwait visibility .source
update
puts ready
flush stdout
