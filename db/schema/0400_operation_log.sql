-- The operation log: one row per change a user made to organization, member
-- or applicant records, or per error that interrupted such a change.
-- LOGTIME is the database's own time text "YYYY-MM-DD HH24:MI:SS:MS" (a
-- colon before the milliseconds); LOGSTATUS 0 is a success entry, 1 an
-- error entry. Values are kept in their display form.
CREATE TABLE LOGINFO (
    LOGTIME         varchar(30)  NOT NULL,
    LOGUSER         varchar(50)  NOT NULL DEFAULT '',
    LOGOPERATE      varchar(50)  NOT NULL DEFAULT '',
    LOGACTION       varchar(50)  NOT NULL DEFAULT '',
    LOGTARGET       varchar(500) NOT NULL DEFAULT '',
    LOGTABLE        varchar(50)  NOT NULL DEFAULT '',
    LOGTABLECAPTION varchar(200) NOT NULL DEFAULT '',
    LOGOLDVALUE     text         NOT NULL DEFAULT '',
    LOGNEWVALUE     text         NOT NULL DEFAULT '',
    LOGSTATUS       integer      NOT NULL DEFAULT 0,
    LOGERRORINFO    text         NOT NULL DEFAULT ''
);
-- The viewer selects by calendar day and user.
CREATE INDEX LOGINFO_LOGTIME ON LOGINFO (LOGTIME);
CREATE INDEX LOGINFO_LOGUSER ON LOGINFO (LOGUSER);
