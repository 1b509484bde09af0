-- Transfers of persons between organizations of one network installation:
-- one row per person on the way, keyed by the person. FLAG says where the
-- transfer stands: 0 waiting for the sending side's approval, 1 waiting at
-- the receiving organization, 2 refused, 3 accepted, 4 placed in a branch,
-- 5 waiting to be placed, 6-9 removed from one side's lists, 98/99 refused
-- or done and confirmed. Dates are texts: USABLEDATE "YYYY-MM-DD" (the last
-- day the receiver may accept), OUTDATE and RECEIVEDATE "YYYYMMDD".
-- OLDOUTDATE and OLDOUTTYPE keep the person's C0317 and C0321 from before,
-- PERSONSTATUS his category, so an undone transfer restores them.
CREATE TABLE SYS_PARTYMEMBER_TRANSFER (
    PARTYMEMBERID     varchar(64)  PRIMARY KEY,
    PARTYMEMBERNAME   varchar(100) DEFAULT '',
    COMEOUTORGNAME    varchar(70)  DEFAULT '',
    COMEOUTORGCAPTION varchar(200) DEFAULT '',
    RECEIVEORGNAME    varchar(70)  DEFAULT '',
    RECEIVEORGCAPTION varchar(200) DEFAULT '',
    FILENAME          varchar(255) DEFAULT '',
    USABLEDATE        varchar(10)  DEFAULT '',
    PERSONSTATUS      varchar(8)   DEFAULT '',
    OUTDATE           varchar(8)   DEFAULT '',
    PARTYTYPE         varchar(2)   DEFAULT '',
    FLAG              varchar(2)   DEFAULT '',
    OLDOUTDATE        varchar(8)   DEFAULT '',
    OLDOUTTYPE        varchar(8)   DEFAULT '',
    RECEIVEDATE       varchar(8)   DEFAULT ''
);
-- The lists and reminders select by either side's handling organization.
CREATE INDEX SYS_PARTYMEMBER_TRANSFER_OUT ON SYS_PARTYMEMBER_TRANSFER (COMEOUTORGNAME, FLAG);
CREATE INDEX SYS_PARTYMEMBER_TRANSFER_IN ON SYS_PARTYMEMBER_TRANSFER (RECEIVEORGNAME, FLAG);
