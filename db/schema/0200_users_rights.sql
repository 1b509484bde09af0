-- Users, roles, granted rights, and the function tree the menus are built from.

-- One row per user. PASSWORD holds an argon2id hash of the lower-cased
-- password (the login compares without regard to letter case); no plain
-- password is ever stored. SYS_PID and LOGINIP are the login claim of a
-- network installation: the server process and workstation address holding
-- the user, empty (or '0') when free.
CREATE TABLE SYS_OPERATE (
    USERID        integer      NOT NULL PRIMARY KEY,
    USERNAME      varchar(50)  NOT NULL DEFAULT '',
    USERLOG       varchar(50)  NOT NULL,
    PASSWORD      varchar(256) NOT NULL DEFAULT '',
    ORDERNUM      integer      NOT NULL DEFAULT 0,
    ISSYSTEM      integer      NOT NULL DEFAULT 0,
    PARTYORGID    varchar(70)  NOT NULL DEFAULT '',
    FUNCTIONRIGHT text         NOT NULL DEFAULT '',
    ROLEID        integer,
    SYS_PID       varchar(20)  NOT NULL DEFAULT '',
    LOGINIP       varchar(40)  NOT NULL DEFAULT ''
);
-- Login names are unique without regard to letter case, as the login finds
-- them that way.
CREATE UNIQUE INDEX SYS_OPERATE_USERLOG_KEY ON SYS_OPERATE (lower(USERLOG));

CREATE TABLE SYS_ROLE (
    ROLEID   integer     NOT NULL PRIMARY KEY,
    ROLENAME varchar(50) NOT NULL DEFAULT '',
    CAPTION  varchar(100) NOT NULL DEFAULT '',
    ORDERNUM integer     NOT NULL DEFAULT 0,
    ISSYSTEM varchar(1)  NOT NULL DEFAULT '0'
);

-- A right is one row or none: (owner, right, type) is the key.
CREATE TABLE SYS_ROLE_RIGHT (
    ROLEID    integer     NOT NULL,
    RIGHTID   varchar(100) NOT NULL,
    RIGHTTYPE varchar(20) NOT NULL,
    PRIMARY KEY (ROLEID, RIGHTID, RIGHTTYPE)
);
CREATE TABLE SYS_USER_RIGHT (
    USERID    integer     NOT NULL,
    RIGHTID   varchar(100) NOT NULL,
    RIGHTTYPE varchar(20) NOT NULL,
    PRIMARY KEY (USERID, RIGHTID, RIGHTTYPE)
);

-- The function tree: a child's ID begins with its parent's.
CREATE TABLE T_FUNCTION (
    ID           integer      NOT NULL PRIMARY KEY,
    PARENTID     varchar(20)  NOT NULL DEFAULT '',
    TITLE        varchar(100) NOT NULL DEFAULT '',
    MENUVISIBLE  integer      NOT NULL DEFAULT 1,
    RIGHTVISIBLE varchar(1)   NOT NULL DEFAULT '1',
    VISIBLE      integer      NOT NULL DEFAULT 1,
    FLAG         integer      NOT NULL DEFAULT 0,
    SORT         integer      NOT NULL DEFAULT 0,
    PICNAME      varchar(100),
    LOCATION     varchar(50)
);

-- Whether a function is available; USERID 0 (or NULL) rows apply to every user.
CREATE TABLE T_RIGHTS_FUN (
    FUNID  integer NOT NULL,
    RIGHTS integer NOT NULL DEFAULT 1,
    USERID integer
);
CREATE INDEX T_RIGHTS_FUN_FUNID ON T_RIGHTS_FUN (FUNID);

CREATE TABLE T_TOOLBAR (
    FUNID          integer     NOT NULL,
    FORMNAME       varchar(60) NOT NULL,
    TOOLBTNVISIBLE integer     NOT NULL DEFAULT 1,
    BARID          integer     NOT NULL DEFAULT 1,
    SORT           integer     NOT NULL DEFAULT 0,
    CAPTION        varchar(50),
    PICNAME        varchar(100)
);

INSERT INTO SYS_ROLE (ROLEID, ROLENAME, CAPTION, ORDERNUM, ISSYSTEM)
VALUES (1, 'admin', '系统管理员', 1, '1');

-- The system user of a fresh installation. No password is set: the first
-- login enters with an empty password and is asked to choose one.
INSERT INTO SYS_OPERATE (USERID, USERNAME, USERLOG, PASSWORD, ORDERNUM, ISSYSTEM, ROLEID)
VALUES (1, '系统管理员', 'admin', '', 1, 1, 1);
