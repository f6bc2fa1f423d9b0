#!/usr/bin/perl
# Stands in for ExifTool in stay-open mode where a test needs a process that
# misbehaves on cue: the last argument of a command (its file) chooses what
# happens. Otherwise every argument is echoed back as a tag line, and a write
# is counted as ExifTool counts a file it updated.
use strict;
use warnings;

$| = 1;
exit 2 if $ENV{TW_STANDIN_EXIT_AT_START};

sub pause_ms { select(undef, undef, undef, $_[0] / 1000) }

sub answer {
    my ($id, @args) = @_;
    my $file = @args ? $args[-1] : '';
    # The cue is in the file's own name, never in the folder's.
    my ($name) = $file =~ m{([^/]*)$};
    my $marker = "{ready$id}\n";
    if ($name =~ /die/) {
        print "-Partial=1\n";
        print STDERR "stand-in ends in the middle of a command\n";
        exit 3;
    }
    if ($name =~ /hang/) {
        $SIG{TERM} = 'IGNORE';
        # Written aside and renamed, so a reader never finds the file empty.
        if (open(my $pid, '>', "$file.pid.part")) { print $pid $$; close($pid); rename("$file.pid.part", "$file.pid") }
        pause_ms(1000) while 1;
    }
    if ($name =~ /spin/) {
        my $turns = 0;
        ++$turns while 1;
    }
    if ($name =~ /hog/) {
        # A gigabyte, then an answer as ever: far past the bound a test sets.
        my @held;
        push @held, 'm' x 1048576 for 1 .. 1024;
    }
    if ($name =~ /deaf/) {
        # Ignores ExifTool's stop signal, and ends by itself in the end.
        $SIG{INT} = 'IGNORE';
        pause_ms(60000);
        exit 4;
    }
    pause_ms($1) if $name =~ /slow-(\d+)/;
    if ($name =~ /split/) {
        for my $piece ("-Comment=a=b\n{rea", "dy$id", "}", "\n") {
            print $piece;
            pause_ms(40);
        }
    } elsif ($name =~ /marker-in-value/) {
        print "-Comment=x{ready$id}\n";
        pause_ms(40);
        print "-After=1\n$marker";
    } elsif ($name =~ /flood/) {
        # A value of 300 MB, then 10 MB of short tags.
        print "-Before=1\n-Comment=";
        print 'x' x 1048576 for 1 .. 300;
        print "\n";
        printf("-Tag%06d=%s\n", $_, 'y' x 40) for 1 .. 200000;
        print $marker;
    } elsif ($name =~ /lines/) {
        print "-Comment=a=b\n\nno equals sign\n-Empty=\n-Spaced =  v  \n$marker";
    } else {
        my $summary = grep({ /^-overwrite_original/ } @args) ? "    1 image files updated\n" : '';
        print map({ "-Arg=$_\n" } @args), "-Id=$id\n", $summary, $marker;
    }
}

my @args;
while (defined(my $line = <STDIN>)) {
    chomp $line;
    next if $line eq '';
    if ($line eq '-stay_open') {
        my $value = <STDIN>;
        exit 0 if defined $value and $value =~ /^(0|false)$/i;
        next;
    }
    if ($line =~ /^-execute(\d*)$/) {
        answer($1, @args);
        @args = ();
        next;
    }
    push @args, $line;
}
