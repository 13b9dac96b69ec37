#!/bin/sh
# A menu that reads single keys, each answered at once, without Enter (the terminal raw):
# the program a recording of keys is made from.
# Raw before the prompt: a key typed as soon as the prompt shows is read as a key.
old=$(stty -g)
stty raw -echo
printf 'Menu: a)dd, l)ist, q)uit? '
while :; do
    key=$(dd bs=1 count=1 2>/dev/null)
    case $key in
    a) printf '\r\nadded\r\nMenu? ' ;;
    l) printf '\r\nlisted\r\nMenu? ' ;;
    q) break ;;
    *) printf '\r\nno such choice\r\nMenu? ' ;;
    esac
done
stty "$old"
printf '\r\nbye\r\n'
