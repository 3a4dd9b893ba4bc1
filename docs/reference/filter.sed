# The headers comment in plain "//" lines; a run of them right above a declaration describes it. Make
# them documentation comments, so that the reference shows what the header says. Comment text is kept
# as it is: backslashes and the characters Doxygen treats specially are escaped, so that it reads none
# of them as commands or markup.
/^[ \t]*\/\/[^\/]/{
s/\\/\\\\/g
s/@/\\@/g
s/</\\</g
s/>/\\>/g
s/&/\\\&/g
s/#/\\#/g
s/%/\\%/g
s/\$/\\$/g
s/::/\\::/g
s/^\([ \t]*\)\/\//\1\/\/\//
}
