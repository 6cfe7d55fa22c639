# The parameters of the N-th frei0r.torvik filter of an MLT project (awk -v
# n=N), one name=value a line, as the plug-in takes them: a number that
# Kdenlive animates from the start alone ("00:00:00.000=0.5") as the number.
/<filter[ >]/ {
    inside = 1
    torvik = 0
    block = ""
    next
}
inside && /<\/filter>/ {
    inside = 0
    if (torvik && ++count == n) {
        printf "%s", block
        exit
    }
    next
}
inside && /<property name="mlt_service">frei0r\.torvik</ {
    torvik = 1
    next
}
inside && /<property name="/ {
    line = $0
    sub(/^ *<property name="/, "", line)
    name = line
    sub(/".*/, "", name)
    # What the editor keeps for itself.
    if (name ~ /^(kdenlive_id|kdenlive:.*|version|shotcut:.*)$/)
        next
    value = ""
    if (line ~ /">/) {
        value = line
        sub(/^[^>]*>/, "", value)
        sub(/<\/property>.*/, "", value)
    }
    sub(/^00:00:00\.000=/, "", value)
    block = block name "=" value "\n"
}
